#include "face/wave.h"

#include <cstdio>

#include "output/pcm16.h"
#include "song/song_render.h"

std::span<const TrackSpec> rendersOf(const Song* song)
{
    return song == nullptr ? std::span<const TrackSpec>(TrackSchedule) : std::span<const TrackSpec>(song->renders);
}

RenderedPcm renderPcm(const Song* song)
{
    renderSchedule(rendersOf(song));
    RenderedPcm rendered;
    rendered.peak = mixPeak();
    convertToPcm16();
    rendered.words = pcmWords();
    return rendered;
}

std::string wrapWarning(const MixPeak& peak)
{
    if (!(peak.magnitude >= FirstWrappingMagnitude)) {
        return {};
    }
    constexpr const char* Format = "warning: the mix reaches %.2f times full scale at %.2f s; beyond 1.0 its 16-bit "
                                   "words wrap around to the other sign: lower the gains";
    const double seconds = peak.frame / double{SND_SAMPLE_RATE};
    std::string warning(static_cast<std::size_t>(std::snprintf(nullptr, 0, Format, peak.magnitude, seconds)), '\0');
    std::snprintf(warning.data(), warning.size() + 1, Format, peak.magnitude, seconds);
    return warning;
}
