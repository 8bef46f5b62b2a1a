/*
 * Picks a song's own renders and timing, or the built-in piece's for null, and hands them to the
 * renderer.
 */
#include "face/wave.h"

#include "song/loud_mix.h"
#include "synth/random_source.h"

std::span<const TrackSpec> rendersOf(const Song* song)
{
    return song == nullptr ? std::span<const TrackSpec>(TrackSchedule) : std::span<const TrackSpec>(song->renders);
}

void beginRender(const Song* song)
{
    beginRenderSchedule(rendersOf(song), song == nullptr ? BuiltinTiming : song->timing);
}

void beginRenderAnew(const Song* song)
{
    randomState = RandomStartState;
    beginRender(song);
}

RenderedPcm renderPcm(const Song* song)
{
    RenderedPcm rendered;
    rendered.peak = renderScheduleWords(rendersOf(song), song == nullptr ? BuiltinTiming : song->timing);
    // The words lie in MixBuffer's storage, so the next render overwrites them.
    rendered.words = pcmWords();
    return rendered;
}

std::string wrapWarning(const MixPeak& peak, const Song* song)
{
    // peakShares() is told no render, so `peak` must be the latest one's.
    return loudMixWarning(rendersOf(song), peak, peakShares());
}
