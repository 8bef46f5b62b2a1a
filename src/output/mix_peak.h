#pragma once

#include <cstdint>

/// The smallest magnitude of a mix sample whose 16-bit word wraps around to
/// the other sign: 32,768 / 32,767, just above full scale.
inline constexpr double FirstWrappingMagnitude = 32768.0 / 32767.0;

/// The loudest sample of the mix.
struct MixPeak {
    double magnitude = 0.0; ///< 1.0 being full scale; 0 for a silent mix
    std::int32_t frame = 0; ///< where it first occurs, 0 to 3,968,999
};

/// The largest magnitude in MixBuffer, read before its conversion to PCM.
MixPeak mixPeak();

/// The first of the `count` samples at `samples` (of a mix held elsewhere, a
/// tile of it) whose magnitude is the largest among them, if that is larger
/// than `than` (0 or more); -1 when none is. NaN counts as 0.
std::int32_t louderSample(const float* samples, std::int32_t count, float than);
