#pragma once

// Shared by the synthesizer's tests: exact comparison of single-precision
// values, and an independent model of the noise generator to count draws.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace synth_test {

/// 17 significant digits and the bit pattern, so that a failure shows which
/// bit moved.
inline std::string exact(float x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%08X)", static_cast<double>(x),
                  static_cast<unsigned>(std::bit_cast<std::uint32_t>(x)));
    return text;
}

/// Equal to the bit: +0.0 and -0.0 are told apart.
inline ::testing::AssertionResult sameBits(float actual, float expected)
{
    if (std::bit_cast<std::uint32_t>(actual) == std::bit_cast<std::uint32_t>(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << exact(actual) << " where " << exact(expected) << " was expected";
}

/// The generator state after `steps` draws from `state`, stepped here apart
/// from the library so that a count of draws can be read off the state.
inline std::uint32_t stateAfterDraws(std::uint32_t state, std::uint64_t steps)
{
    for (std::uint64_t i = 0; i < steps; ++i) {
        state = state * 214013u + 2531011u;
    }
    return state;
}

} // namespace synth_test
