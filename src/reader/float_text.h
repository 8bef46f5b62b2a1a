#pragma once

#include <string>
#include <string_view>

// Single-precision values as decimal text, both ways, with the C library's
// own conversions, which every target has (the wider standard ones are not
// in every target's library). In the C locale, which no program of this
// project leaves: the decimal point is '.'.

/// How a decimal reads as a float.
enum class FloatReading {
    Read,       ///< the nearest single-precision value, subnormal ones included
    OutOfRange, ///< beyond the largest float, or so small that it would be 0
    NotDecimal, ///< not a decimal number from its first character to its last
};

/// Reads `decimal` (digits, a sign, a point and an exponent, nothing else:
/// no spaces, no digit separators) as the single-precision value nearest to
/// it, rounded once, ties to even. `value` is set only when it reads.
FloatReading readFloat(std::string_view decimal, float& value);

/// The shortest decimal that readFloat reads back as `value`, bit for bit;
/// always with a point or an exponent ("1.0", "0.052", "1e-45"), so that it
/// also reads as a float in a TOML file. `value`: finite.
std::string shortestFloatText(float value);

/// The shortest decimal that the C library reads back as `value`, bit for
/// bit ("120", "0.6", "1e-300"): without an exponent from 0.0001 up to
/// 10^15, and with a point only where one is needed. `value`: finite.
std::string shortestDoubleText(double value);
