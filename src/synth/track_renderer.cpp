#include "synth/track_renderer.h"

#include <cstdint>
#include <cstdio>

#include "effects/track_chain.h"
#include "sound/sound_buffers.h"
#include "synth/track_voice.h"

namespace {

// The step loop, with the chain and the mix-in trailing it unit by unit from
// the first unit with sound. Units without sound are not rendered, only
// cleared once the track sounds: before, the chain knows them as silence.
void renderSteps(TrackVoice& track, std::int32_t channel, float mixGain)
{
    bool sounding = false;
    std::int32_t renderEnd = 0;
    while (enterNextUnit(track)) {
        const std::int32_t first = track.unitFirst;
        const std::int32_t last = track.unitLast;
        if (track.unitSounds) {
            if (!sounding) {
                startTrackChain(channel, mixGain, first);
                sounding = true;
            }
            playUnitFrames(track, trackFramesToWrite(first, last), last - first);
            renderEnd = last;
        } else {
            passUnitFrames(track, last - first);
            if (sounding) {
                clearTrackFrames(first, last);
            }
        }
        if (sounding) {
            advanceTrackChain(last);
        }
    }
    if (sounding) {
        finishTrackChain(renderEnd, track.unitFirst);
    } else {
        mixSilentTrack(mixGain);
    }
}

} // namespace

void renderTrack(const TrackSpec& track, const UnitTiming& timing)
{
    const std::int32_t channel = track.channel;
    if (channel > HighestRenderedChannel) {
        return;
    }
    printRenderTrackLine(channel);
    renderTrackQuietly(track, timing);
}

void printRenderTrackLine(std::int32_t channel)
{
    std::printf("Render Track ch[%d]\n", static_cast<int>(channel));
    std::fflush(stdout);
}

void renderTrackQuietly(const TrackSpec& track, const UnitTiming& timing)
{
    const std::int32_t channel = track.channel;
    if (channel > HighestRenderedChannel) {
        return;
    }
    // TrackBuffer holds the finished track, when the chain keeps it, or
    // silence.
    clearSamples(TrackBuffer, TrackSpan);
    TrackSpan = NoSamples;
    TrackVoice voice;
    startTrackVoice(voice, channel, track.steps, track.leftGain, track.rightGain, timing);
    renderSteps(voice, channel, track.mixGain);
}
