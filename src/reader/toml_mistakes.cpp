#include "reader/toml_mistakes.h"

#include <algorithm>
#include <string_view>

#include "reader/float_text.h"
#include "reader/song_keys.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isBareKey(std::string_view key)
{
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The line that holds `offset`, from its start to that offset.
std::string_view lineBefore(std::string_view text, std::size_t offset)
{
    const std::size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    const std::size_t start = lineStart == std::string_view::npos || offset == 0 ? 0 : lineStart + 1;
    return text.substr(start, offset - start);
}

// Whether a string in one pair of quotes, basic or literal, is still open at
// the end of `line`.
bool endsInsideOneLineString(std::string_view line)
{
    char open = '\0';
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (open == '\0') {
            if (c == '#') {
                return false;
            }
            if (c == '"' || c == '\'') {
                if (line.substr(at, 3) == std::string_view(c == '"' ? "\"\"\"" : "'''")) {
                    return false;
                }
                open = c;
            }
        } else if (open == '"' && c == '\\') {
            ++at;
        } else if (c == open) {
            open = '\0';
        }
    }
    return open != '\0';
}

// "KEY = 0,08": the key, and the number with a point in place of the comma.
std::string decimalComma(std::string_view text, std::size_t offset)
{
    const std::string_view before = lineBefore(text, offset);
    const std::size_t equals = before.find('=');
    if (equals == std::string_view::npos) {
        return {};
    }
    const std::string_view key = trimmed(before.substr(0, equals));
    std::string_view whole = trimmed(before.substr(equals + 1));
    const bool signedNumber = !whole.empty() && (whole[0] == '-' || whole[0] == '+');
    const std::string_view digits = whole.substr(signedNumber ? 1 : 0);
    std::size_t end = offset + 1;
    while (end < text.size() && isDigit(text[end])) {
        ++end;
    }
    const std::string_view fraction = text.substr(offset + 1, end - offset - 1);
    if (key.empty() || digits.empty() || fraction.empty()) {
        return {};
    }
    for (const char c : digits) {
        if (!isDigit(c)) {
            return {};
        }
    }
    return "write a decimal with a point, not a comma: " + printableText(key) + " = " + std::string(whole) + "."
           + std::string(fraction);
}

// "KEY = VALUE" on one line, the offset of the refusal within the value:
// the key, the value to the end of the line or a comment, trimmed, and
// whether the line stands in the [patterns] table.
struct KeyValue {
    std::string_view key;
    std::string_view value;
    std::size_t valueStart = 0;
    bool inPatterns = false;
};

// Whether the last table header before `lineStart` opens [patterns].
bool inPatternsTable(std::string_view text, std::size_t lineStart)
{
    std::size_t end = lineStart;
    while (end > 0) {
        const std::size_t previous = end >= 2 ? text.rfind('\n', end - 2) : std::string_view::npos;
        const std::size_t start = previous == std::string_view::npos ? 0 : previous + 1;
        const std::string_view line = trimmed(text.substr(start, end - 1 - start));
        if (!line.empty() && line[0] == '[') {
            return line.starts_with("[patterns]") || line.starts_with("[ patterns ]");
        }
        end = start;
    }
    return false;
}

bool keyValueAt(std::string_view text, std::size_t offset, KeyValue& found)
{
    const std::string_view before = lineBefore(text, offset);
    const std::size_t lineStart = offset - before.size();
    const std::size_t equals = before.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view key = trimmed(before.substr(0, equals));
    std::size_t end = text.find('\n', offset);
    end = end == std::string_view::npos ? text.size() : end;
    std::string_view value = text.substr(lineStart + equals + 1, end - lineStart - equals - 1);
    value = trimmed(value.substr(0, value.find('#')));
    const std::size_t valueStart = static_cast<std::size_t>(value.data() - text.data());
    if (!value.empty() && value.back() == '\r') {
        value = trimmed(value.substr(0, value.size() - 1));
    }
    // Controls are the reader's to quote, escaped: no advice would show them.
    const bool control = std::any_of(value.begin(), value.end(), [](char c) {
        return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == '\x7F';
    });
    if (!isBareKey(key) || value.empty() || control) {
        return false;
    }
    found = {key, value, valueStart, inPatternsTable(text, lineStart)};
    return true;
}

// The length of the decimal number that `text` begins with: a sign,
// digits, a point and digits; 0 when it begins with none.
std::size_t decimalLength(std::string_view text)
{
    std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const std::size_t digits = at;
    while (at < text.size() && (isDigit(text[at]) || text[at] == '_')) {
        ++at;
    }
    if (at == digits) {
        return 0;
    }
    if (at + 1 < text.size() && text[at] == '.' && isDigit(text[at + 1])) {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
    }
    return at;
}

// Keys whose value is text, or of no kind the song knows: quotes are what a
// bare word there lacks.
bool takesText(const KeyValue& line)
{
    return line.inPatterns || line.key == "title" || line.key == "steps" || wrongKindMessage(line.key).empty();
}

// A value that the TOML reader takes for no value: bare words, a decimal
// without a digit before its point, a percentage, a number with its unit.
// Bare words are told at their start, wherever the reader gave up on them.
std::string valueMistake(std::string_view text, std::size_t& offset)
{
    KeyValue line;
    if (!keyValueAt(text, offset, line)) {
        return {};
    }
    const std::string key = printableText(line.key);
    const std::string_view value = line.value;
    const std::size_t sign = value[0] == '-' || value[0] == '+' ? 1 : 0;
    if (value.size() > sign + 1 && value[sign] == '.' && isDigit(value[sign + 1])) {
        const std::size_t length = sign + 1 + decimalLength(value.substr(sign + 1));
        return "write a digit before the point: " + key + " = " + std::string(value.substr(0, sign)) + "0"
               + shortenedForMessage(value.substr(sign, length - sign));
    }
    const std::size_t length = decimalLength(value);
    if (length > 0) {
        const std::string_view number = value.substr(0, length);
        const std::string_view rest = trimmed(value.substr(length));
        if (rest == "%") {
            return "write a share as a fraction, not a percentage: " + key + " = " + shortenedForMessage(hundredthOfDecimal(number));
        }
        if (rest.empty() || !isLetter(rest[0])) {
            return {};
        }
        if (!takesText(line)) {
            return "write the number alone, without a unit: " + key + " = " + shortenedForMessage(number);
        }
    } else if (!isLetter(value[0])) {
        return {};
    }
    offset = line.valueStart;
    if (isTempoAlias(line.key)) {
        return tempoAliasMessage(line.key, {});
    }
    if (!takesText(line)) {
        return wrongKindMessage(line.key);
    }
    return "text stands between quotes: write " + key + " = \"" + shortenedForMessage(value) + "\"";
}

} // namespace

std::string tomlMistake(const SourceLines& lines, SourcePosition& where)
{
    const std::string_view text = lines.text;
    std::size_t offset = offsetOf(lines, where);
    if (offset >= text.size()) {
        return {};
    }
    if (text[offset] == ',') {
        return decimalComma(text, offset);
    }
    const std::string_view line = lineBefore(text, offset);
    if ((text[offset] == '\n' || text[offset] == '\r') && endsInsideOneLineString(line)) {
        const std::size_t equals = line.find('=');
        const std::string_view key = equals == std::string_view::npos ? "" : trimmed(line.substr(0, equals));
        const std::string shown = key.empty() || key.size() > 32 ? "steps" : printableText(key);
        return "a string in one pair of quotes ends on its own line: write " + shown
               + " over several lines between three quotes, " + shown + " = \"\"\" on the first line and \"\"\" after the last";
    }
    const std::string mistake = valueMistake(text, offset);
    where = positionOf(lines, offset);
    return mistake;
}
