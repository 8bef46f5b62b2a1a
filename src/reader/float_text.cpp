#include "reader/float_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Reads `decimal` with the C library's `convert` (strtof or strtod).
template <typename Value, typename Convert>
FloatReading readDecimal(std::string_view decimal, Value& value, Convert convert)
{
    // Only what a decimal holds: the C library would also take spaces,
    // "inf", "nan" and hexadecimal digits.
    if (decimal.empty() || decimal.find_first_not_of("0123456789+-.eE") != std::string_view::npos) {
        return FloatReading::NotDecimal;
    }
    const std::string text(decimal);
    char* stop = nullptr;
    errno = 0;
    const Value read = convert(text.c_str(), &stop);
    if (stop != text.c_str() + text.size()) {
        return FloatReading::NotDecimal;
    }
    // A result of subnormal size is taken; one that became infinite or zero
    // from a decimal that is not zero is not.
    if (errno == ERANGE && (std::isinf(read) || read == Value{0})) {
        return FloatReading::OutOfRange;
    }
    value = read;
    return FloatReading::Read;
}

} // namespace

FloatReading readFloat(std::string_view decimal, float& value)
{
    return readDecimal(decimal, value, [](const char* text, char** stop) { return std::strtof(text, stop); });
}

FloatReading readDouble(std::string_view decimal, double& value)
{
    return readDecimal(decimal, value, [](const char* text, char** stop) { return std::strtod(text, stop); });
}

std::string shortestFloatText(float value)
{
    // Nine significant digits always read back a float exactly.
    char text[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        float back = 0.0f;
        if (readFloat(text, back) == FloatReading::Read && sameBits(back, value)) {
            break;
        }
    }
    std::string decimal(text);
    if (decimal.find_first_of(".e") == std::string::npos) {
        decimal += ".0";
    }
    return decimal;
}

std::string hundredthOfDecimal(std::string_view number)
{
    std::string sign;
    if (number[0] == '-' || number[0] == '+') {
        sign = number[0] == '-' ? "-" : "";
        number.remove_prefix(1);
    }
    std::string digits;
    std::size_t point = std::string_view::npos;
    for (const char c : number) {
        if (c == '.') {
            point = digits.size();
        } else if (c != '_') {
            digits += c;
        }
    }
    point = point == std::string_view::npos ? digits.size() : point;
    // Two places to the left, with a digit before the point.
    while (point < 3) {
        digits.insert(digits.begin(), '0');
        ++point;
    }
    point -= 2;
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point);
    while (whole.size() > 1 && whole[0] == '0') {
        whole.erase(whole.begin());
    }
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

std::string shortestDoubleText(double value)
{
    // Seventeen significant digits always read back a double exactly. A
    // value of usual size is written with a point alone, as people write
    // a tempo: 100, not 1e+02.
    const bool usual = std::fabs(value) >= 1e-4 && std::fabs(value) < 1e15;
    char text[400];
    for (int digits = usual ? 0 : 1; digits <= (usual ? 24 : 17); ++digits) {
        std::snprintf(text, sizeof text, usual ? "%.*f" : "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value) {
            break;
        }
    }
    return text;
}
