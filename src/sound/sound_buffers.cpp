#include "sound/sound_buffers.h"

#include <cstring>

#include "sound/large_pages.h"

alignas(LargePageAlignment) float TrackBuffer[SND_BUFFER_SAMPLES];
alignas(LargePageAlignment) float MixBuffer[SND_BUFFER_SAMPLES];

namespace {

// Before anything touches the buffer, at program start. TrackBuffer stays
// on small pages: the render in time order keeps only some 90 KB a track
// there, which a large page would round up to 2 MB.
const bool BuffersOnLargePages = [] {
    preferLargePages(MixBuffer, sizeof MixBuffer);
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
