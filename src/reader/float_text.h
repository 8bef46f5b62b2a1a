#pragma once

#include <string>
#include <string_view>

// Numbers as decimal text: single-precision values both ways and doubles
// from it, with the C library's own conversions, which every target has
// (the wider standard ones are not in every target's library), and a
// percentage as the share it means. In the C locale, which no program of
// this project leaves: the decimal point is '.'.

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

/// Reads `decimal`, as readFloat does, as the double-precision value nearest
/// to it.
FloatReading readDouble(std::string_view decimal, double& value);

/// The shortest decimal that readFloat reads back as `value`, bit for bit;
/// always with a point or an exponent ("1.0", "0.052", "1e-45"), so that it
/// also reads as a float in a TOML file. `value`: finite.
std::string shortestFloatText(float value);

/// `number` divided by 100, as decimal text: "8" gives "0.08", "62.5"
/// "0.625", "100" "1", for a percentage written as a share. `number`: a
/// sign, digits (with _ between them, as TOML allows), a point and digits.
std::string hundredthOfDecimal(std::string_view number);

/// The shortest decimal that the C library reads back as `value`, bit for
/// bit ("120", "0.6", "1e-300"): without an exponent from 0.0001 up to
/// 10^15, and with a point only where one is needed. `value`: finite.
std::string shortestDoubleText(double value);
