#include "synth/noise_draws.h"

#include "sound/sound_constants.h"
#include "synth/random_source.h"
#include "synth/track_renderer.h"
#include "synth/waveforms.h"

std::uint32_t noiseDrawsOf(std::int32_t channel, StepString steps)
{
    const bool drawsNoise = waveform::withInstrument(channel, [](auto instrument) {
        return decltype(instrument)::DrawsNoise;
    });
    if (channel > HighestRenderedChannel || !drawsNoise) {
        return 0;
    }
    std::uint32_t draws = 0;
    for (std::int32_t unit = 0; unit < SND_UNIT_NUM && steps[unit] != STEP_END; ++unit) {
        if (steps[unit] != STEP_REST) {
            draws += SND_UNIT_FRAMES;
        }
    }
    return draws;
}

void skipTrackNoise(std::int32_t channel, StepString steps)
{
    randomSkip(noiseDrawsOf(channel, steps));
}
