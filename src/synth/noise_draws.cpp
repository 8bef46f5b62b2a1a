/*
 * Sums the unit lengths of the sounding codes and hands the total to randomSkip, whose work grows
 * with the total's binary digits, not with the frames.
 */
#include "synth/noise_draws.h"

#include "synth/random_source.h"
#include "synth/track_renderer.h"
#include "synth/waveforms.h"

std::uint32_t noiseDrawsOf(std::int32_t channel, StepString steps, const UnitTiming& timing)
{
    const bool drawsNoise = waveform::withInstrument(channel, [](auto instrument) {
        return decltype(instrument)::DrawsNoise;
    });
    if (channel > HighestRenderedChannel || !drawsNoise) {
        return 0;
    }
    std::uint32_t draws = 0;
    const std::int32_t capacity = unitsThatFit(timing);
    // The capacity test comes first, so codes without an end code are not read past the last unit
    // that fits.
    for (std::int32_t unit = 0; unit < capacity && steps[unit] != STEP_END; ++unit) {
        if (steps[unit] != STEP_REST) {
            draws += static_cast<std::uint32_t>(unitLength(timing, unit));
        }
    }
    return draws;
}

void skipTrackNoise(std::int32_t channel, StepString steps, const UnitTiming& timing)
{
    randomSkip(noiseDrawsOf(channel, steps, timing));
}
