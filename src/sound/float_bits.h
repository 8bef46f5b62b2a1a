#pragma once

#include <cstdint>

// The bit patterns of samples and gains. The sound is defined to the bit, and
// +0.0 and -0.0 are different sounds here: silence is a pattern of zero
// bits, not a value that compares equal to 0.0. (The compilers' own
// builtin, as the library of one of the targets lacks std::bit_cast.)

inline constexpr std::uint32_t bitsOf(float x)
{
    return __builtin_bit_cast(std::uint32_t, x);
}

inline constexpr std::uint64_t bitsOf(double x)
{
    return __builtin_bit_cast(std::uint64_t, x);
}

inline constexpr float floatOfBits(std::uint32_t bits)
{
    return __builtin_bit_cast(float, bits);
}

inline constexpr bool isPositiveZero(float x)
{
    return bitsOf(x) == 0;
}

inline constexpr bool isNegativeZero(float x)
{
    return bitsOf(x) == 0x80000000u;
}
