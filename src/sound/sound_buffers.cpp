#include "sound/sound_buffers.h"

#include <cstdint>
#include <cstring>

#include "sound/large_pages.h"

alignas(LargePageAlignment) float TrackBuffer[SND_BUFFER_SAMPLES];
alignas(LargePageAlignment) float MixBuffer[SND_BUFFER_SAMPLES];

namespace {

// Before anything touches the buffer, at program start. TrackBuffer stays
// on small pages: the render in time order keeps only some 90 KB a track
// there, which a large page would round up to 2 MB. So does the large page
// in which the block's words end (15.1 MB of the mix's storage, a 16-bit
// word for each sample): a render to the words uses 1.1 MB of it, which a
// large page would round up to 2 MB; only a float mix kept whole goes past.
const bool BuffersOnLargePages = [] {
    constexpr std::size_t WordBytes = sizeof(std::int16_t) * SND_BUFFER_SAMPLES;
    char* const storage = reinterpret_cast<char*>(MixBuffer);
    preferLargePages(storage, WordBytes);
    keepSmallPages(storage + WordBytes - 1, 1);
    const std::size_t pastTheWords = (WordBytes + LargePageAlignment - 1) / LargePageAlignment * LargePageAlignment;
    preferLargePages(storage + pastTheWords, sizeof MixBuffer - pastTheWords);
    return true;
}();

} // namespace

SampleSpan TrackSpan = NoSamples;
SampleSpan MixSpan = NoSamples;

void clearSamples(float* buffer, SampleSpan span)
{
    if (!isEmpty(span)) {
        std::memset(buffer + span.begin, 0, sizeof(float) * static_cast<std::size_t>(span.end - span.begin));
    }
}

void clearSound()
{
    clearSamples(TrackBuffer, TrackSpan);
    clearSamples(MixBuffer, MixSpan);
    TrackSpan = NoSamples;
    MixSpan = NoSamples;
}
