#include "reader/toml_mistakes.h"

#include <string_view>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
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

} // namespace

std::string tomlMistake(const SourceLines& lines, SourcePosition where)
{
    const std::string_view text = lines.text;
    const std::size_t offset = offsetOf(lines, where);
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
    return {};
}
