#pragma once

#include <cstdint>

#include "sound/unit_timing.h"
#include "synth/step_string.h"

// What a render takes from the noise source, known from its channel and
// codes alone: so that a track can be left out of the mix while the noise of
// every later track stays as if it had played.

/// The numbers that renderTrack(channel, steps, ..., timing) draws: the
/// unit's length for every note or hold unit before the end code (at most
/// unitsThatFit(timing) of them) on a channel whose instrument draws noise,
/// 10 and 11; none on any other channel, nor on one that the renderer skips.
/// 0 to 3,969,000.
std::uint32_t noiseDrawsOf(std::int32_t channel, StepString steps, const UnitTiming& timing = BuiltinTiming);

/// Advances the noise source exactly as renderTrack(channel, steps, ...,
/// timing) would, and does nothing else: no line, no buffer touched.
void skipTrackNoise(std::int32_t channel, StepString steps, const UnitTiming& timing = BuiltinTiming);
