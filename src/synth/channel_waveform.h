#pragma once

#include <cstdint>

/// The value of one frame of a channel's instrument, in about -1.71 to +1.71.
/// channel: any number; those without an instrument of their own (4 to 9,
/// 12 and up, negative ones) sound the plain sine.
/// phase: cycles, in [-0.5, 0.5).
/// amplitude: the voice's gain; channel 1 raises it by 0.00001 on every call,
/// before the caller scales the value by it. Channels 10 and 11 draw exactly
/// one value from the noise source on every call, whatever the amplitude.
float channelWaveform(std::int32_t channel, float phase, float& amplitude);
