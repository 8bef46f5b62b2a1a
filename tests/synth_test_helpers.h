#pragma once

// Shared by the synthesizer's tests: exact comparison of single-precision
// values, and an independent model of the noise generator to count draws.

#include <cstdint>

#include "support/exact_float.h"

namespace synth_test {

using wave_test::exact;
using wave_test::sameBits;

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
