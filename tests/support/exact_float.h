#pragma once

// Exact comparison of single-precision values for the tests: the output is
// specified to the bit, so +0.0 and -0.0 are told apart and a failure shows
// 17 significant digits and the bit pattern. (Also built for WebAssembly,
// whose library lacks std::bit_cast.)

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "sound/float_bits.h"
#include "sound/sound_constants.h"

namespace wave_test {

/// 17 significant digits and the bit pattern, so that a failure shows which
/// bit moved.
inline std::string exact(float x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (0x%08X)", static_cast<double>(x),
                  static_cast<unsigned>(bitsOf(x)));
    return text;
}

/// The same of a double: 17 significant digits and its hexadecimal form.
inline std::string exact(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", x, x);
    return text;
}

/// Equal to the bit.
inline ::testing::AssertionResult sameBits(float actual, float expected)
{
    if (bitsOf(actual) == bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << exact(actual) << " where " << exact(expected) << " was expected";
}

/// Two whole buffers of SND_BUFFER_SAMPLES equal to the bit; names the first
/// sample that differs, so that a fault anywhere shows as one message.
inline ::testing::AssertionResult sameSamples(const float* actual, const float* expected)
{
    if (std::memcmp(actual, expected, sizeof(float) * SND_BUFFER_SAMPLES) == 0) {
        return ::testing::AssertionSuccess();
    }
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        if (bitsOf(actual[i]) != bitsOf(expected[i])) {
            return ::testing::AssertionFailure()
                << "sample " << i << " (frame " << i / 2 << (i % 2 ? " right" : " left") << ") is "
                << exact(actual[i]) << " where " << exact(expected[i]) << " was expected";
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace wave_test
