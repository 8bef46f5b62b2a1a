#include "reader/source_text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when none
// starts there: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto within = [&](std::size_t i, unsigned low, unsigned high) {
        return at + i < text.size() && byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // The allowed range of the second byte, which rules out the overlong
    // forms, the surrogates and the code points above U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!within(1, low, high)) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!within(i, 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::size_t bodyStart(std::string_view text)
{
    return text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
}

bool operator<(const SourcePosition& a, const SourcePosition& b)
{
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

SourceLines indexLines(std::string_view text)
{
    SourceLines lines;
    lines.text = text;
    const std::size_t start = bodyStart(text);
    lines.lineStarts.push_back(start);
    lines.lineFirstCharacters.push_back(0);
    for (std::size_t at = start; at < text.size(); ++at) {
        if (isContinuation(static_cast<unsigned char>(text[at]))) {
            continue;
        }
        lines.characterStarts.push_back(static_cast<std::uint32_t>(at));
        if (text[at] == '\n') {
            lines.lineStarts.push_back(at + 1);
            lines.lineFirstCharacters.push_back(lines.characterStarts.size());
        }
    }
    return lines;
}

std::size_t offsetOf(const SourceLines& lines, SourcePosition position)
{
    if (position.line < 1 || position.line > lines.lineStarts.size() || position.column < 1) {
        return lines.text.size();
    }
    const std::size_t line = position.line - 1;
    const std::size_t character = lines.lineFirstCharacters[line] + (position.column - 1);
    const std::size_t nextLineFirst =
        line + 1 < lines.lineFirstCharacters.size() ? lines.lineFirstCharacters[line + 1] : lines.characterStarts.size();
    if (character >= nextLineFirst) {
        return line + 1 < lines.lineStarts.size() ? lines.lineStarts[line + 1] : lines.text.size();
    }
    return lines.characterStarts[character];
}

SourcePosition positionOf(const SourceLines& lines, std::size_t offset)
{
    const auto lineAfter = std::upper_bound(lines.lineStarts.begin(), lines.lineStarts.end(), offset);
    const std::size_t line = lineAfter == lines.lineStarts.begin()
                                 ? 0
                                 : static_cast<std::size_t>(lineAfter - lines.lineStarts.begin()) - 1;
    const auto characterAfter =
        std::upper_bound(lines.characterStarts.begin(), lines.characterStarts.end(), offset);
    std::size_t character = static_cast<std::size_t>(characterAfter - lines.characterStarts.begin());
    // The character that holds the offset, unless the offset is past the end.
    if (offset < lines.text.size() && character > 0) {
        --character;
    }
    const std::size_t first = lines.lineFirstCharacters[line];
    const std::size_t column = character >= first ? character - first : 0;
    return {static_cast<std::uint32_t>(line + 1), static_cast<std::uint32_t>(column + 1)};
}

std::size_t firstInvalidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0) {
            return at;
        }
        at += length;
    }
    return std::string_view::npos;
}

SourcePosition positionInRawText(std::string_view text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    SourcePosition position;
    std::size_t lineStart = bodyStart(text);
    for (std::size_t at = lineStart; at < offset; ++at) {
        if (text[at] == '\n') {
            ++position.line;
            lineStart = at + 1;
        }
    }
    for (std::size_t at = lineStart; at < offset; ++at) {
        if (!isContinuation(static_cast<unsigned char>(text[at]))) {
            ++position.column;
        }
    }
    return position;
}

namespace {

// Follows the TOML string literal whose opening quote is at `literalStart`
// in `text` and whose value is `value`, telling visit(valueOffset,
// offset) the offset in `text` that each byte of the value comes from, in
// order, and last where the value ends (valueOffset == value.size()): the
// closing quotes. Stops when visit returns false. False when the literal
// cannot be followed to the value's end.
template <typename Visit>
bool walkLiteral(std::string_view text, std::size_t literalStart, std::string_view value, Visit visit)
{
    if (literalStart >= text.size() || (text[literalStart] != '"' && text[literalStart] != '\'')) {
        return false;
    }
    const char quote = text[literalStart];
    const bool escapes = quote == '"';
    const std::string_view triple = escapes ? "\"\"\"" : "'''";
    const bool multiLine = text.substr(literalStart, 3) == triple;
    std::size_t at = literalStart + (multiLine ? 3 : 1);
    // A line break right after the opening quotes is not part of the value.
    if (multiLine && text.substr(at, 2) == "\r\n") {
        at += 2;
    } else if (multiLine && text.substr(at, 1) == "\n") {
        at += 1;
    }
    std::size_t produced = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (!multiLine && c == quote) {
            break;
        }
        if (multiLine && text.substr(at, 3) == triple) {
            // Up to two quotes right before the closing three belong to the value.
            std::size_t run = 3;
            while (run < 5 && at + run < text.size() && text[at + run] == quote) {
                ++run;
            }
            for (std::size_t extra = 0; extra < run - 3; ++extra, ++at) {
                if (!visit(produced++, at)) {
                    return true;
                }
            }
            break;
        }
        if (escapes && c == '\\' && at + 1 < text.size()) {
            const char kind = text[at + 1];
            if (multiLine && (kind == ' ' || kind == '\t' || kind == '\r' || kind == '\n')) {
                // A backslash at the end of a line swallows the line break and
                // the blanks that follow it.
                at += 1;
                while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) {
                    ++at;
                }
                continue;
            }
            std::size_t length = 2;
            std::size_t bytes = 1;
            if (kind == 'u' || kind == 'U') {
                length = kind == 'u' ? 6 : 10;
                // The escaped code point's UTF-8 length, read back from the value.
                const std::size_t sequence = produced < value.size() ? sequenceLength(value, produced) : 0;
                bytes = sequence == 0 ? 1 : sequence;
            }
            for (std::size_t byte = 0; byte < bytes; ++byte) {
                if (!visit(produced++, at)) {
                    return true;
                }
            }
            at += length;
            continue;
        }
        const std::size_t length = multiLine && text.substr(at, 2) == "\r\n" ? 2 : 1;
        const char produces = length == 2 ? '\n' : c;
        if (produced >= value.size() || value[produced] != produces) {
            return false;
        }
        if (!visit(produced++, at)) {
            return true;
        }
        at += length;
    }
    if (produced != value.size()) {
        return false;
    }
    visit(produced, at);
    return true;
}

} // namespace

std::size_t literalOffsetOfValueByte(std::string_view text, std::size_t literalStart, std::string_view value,
                                     std::size_t valueOffset)
{
    std::size_t found = std::string_view::npos;
    walkLiteral(text, literalStart, value, [&](std::size_t produced, std::size_t at) {
        if (produced != valueOffset) {
            return true;
        }
        found = at;
        return false;
    });
    return found;
}

std::vector<std::size_t> literalOffsetsOfValue(std::string_view text, std::size_t literalStart, std::string_view value)
{
    std::vector<std::size_t> offsets;
    offsets.reserve(value.size() + 1);
    const bool followed = walkLiteral(text, literalStart, value, [&](std::size_t, std::size_t at) {
        offsets.push_back(at);
        return true;
    });
    if (!followed) {
        offsets.clear();
    }
    return offsets;
}

std::string printableText(std::string_view text)
{
    std::string printable;
    const auto escape = [&](unsigned char byte) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        printable += escaped;
    };
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
        const std::size_t length = sequenceLength(text, at);
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            // A control, or a byte of no character, which a terminal that is
            // not set for UTF-8 may take for a control.
            escape(byte);
            ++at;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F, which a terminal may take for controls too.
            escape(byte);
            escape(next);
            at += 2;
        } else {
            printable.append(text, at, length);
            at += length;
        }
    }
    return printable;
}

namespace {

// printableText of `text` cut after `most` characters with "...".
std::string cutAfter(std::string_view text, std::size_t most)
{
    std::size_t characters = 0;
    std::size_t cut = 0;
    while (cut < text.size()) {
        if (!isContinuation(static_cast<unsigned char>(text[cut])) && characters++ == most) {
            break;
        }
        ++cut;
    }
    return printableText(text.substr(0, cut)) + (cut < text.size() ? "..." : "");
}

} // namespace

std::string shortenedForMessage(std::string_view text)
{
    return cutAfter(text, 32);
}

std::string quotedForMessage(std::string_view text)
{
    return "'" + shortenedForMessage(text) + "'";
}

std::string shortenedDescription(std::string_view description)
{
    std::string shortened;
    for (std::size_t at = 0; at < description.size();) {
        const std::size_t open = description.find('\'', at);
        if (open == std::string_view::npos) {
            shortened += description.substr(at);
            break;
        }
        // A description cut short by its library may lack the closing quote.
        const std::size_t close = std::min(description.find('\'', open + 1), description.size());
        shortened += description.substr(at, open - at);
        shortened += quotedForMessage(description.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    // The quoted runs are printable already, and stay as they are.
    return cutAfter(shortened, 200);
}

Diagnostic diagnosticAt(std::string_view name, SourcePosition where, std::string message, Severity severity)
{
    return Diagnostic{std::string(name), where.line, where.column, std::move(message), severity};
}

std::string locatedLine(const Diagnostic& diagnostic)
{
    const std::string place = diagnostic.line == 0
                                  ? ""
                                  : ":" + std::to_string(diagnostic.line) + ":" + std::to_string(diagnostic.column);
    return printableText(diagnostic.file) + place + ": " + diagnostic.message;
}
