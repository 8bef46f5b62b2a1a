#pragma once

#include <cstdint>

// The sine of a noise draw. A draw is one of 32,768 values (randomUnit), so
// its sine, rounded to single precision, is one of 32,768 singles: a table
// of them, worked out with the sines in lanes the first time it is needed,
// gives channel 11's value without a sine.

/// out[i] = single(sin(noise[i])) as the C library's sine gives it, for
/// `count` values of randomUnit (0 to 1 in steps of 1/32767, as drawn).
/// count: 0 or more.
void noiseSines(const float* noise, float* out, std::int32_t count);
