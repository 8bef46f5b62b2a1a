#include "reader/toml_guard.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "reader/source_text.h"
#include "reader/toml_lookalikes.h"

namespace {

bool beyondAscii(char c)
{
    return static_cast<unsigned char>(c) >= 0x80;
}

// The control characters TOML allows nowhere but as a tab (line breaks
// aside).
bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

bool isBareKeyCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// What ends a value that is not a string, a list or a table.
bool endsValue(char c)
{
    return c == ' ' || c == '\t' || (c >= '\n' && c <= '\r') || c == ']' || c == '}' || c == ',' || c == '#';
}

// Whether a run of a value looks to the reader like a date that a time may
// follow after a space: ten characters besides the digit separators, the
// fifth and the eighth of them '-'.
bool looksLikeADate(std::string_view run)
{
    std::string characters;
    for (const char c : run) {
        if (c != '_') {
            characters += c;
        }
    }
    return characters.size() == 10 && characters[4] == '-' && characters[7] == '-';
}

// The run of characters from `at` that could be meant as one word: bare-key
// characters and visible characters beyond ASCII, whole characters up to
// 64 bytes.
std::string_view wordAt(std::string_view text, std::size_t at)
{
    constexpr std::size_t MostShownBytes = 64;
    std::size_t end = at;
    while (end < text.size()) {
        std::size_t length = 0;
        const std::uint32_t codePoint = codePointAt(text, end, length);
        const bool wordCharacter =
            beyondAscii(text[end]) ? lookalikeOf(codePoint) == Lookalike::None : isBareKeyCharacter(text[end]);
        if (!wordCharacter || end + length - at > MostShownBytes) {
            break;
        }
        end += length;
    }
    return text.substr(at, end - at);
}

std::string nestingMessage()
{
    return "nested more than " + std::to_string(TomlMostLevels)
           + " levels deep: each part of a dotted key and each list or table within another is a level, and a "
             "song needs three ([[render]], its table, its keys)";
}

// Reads a text as the TOML reader does, far enough to know where its
// strings, comments, keys and values are. Each step returns true to go on,
// or false: either with the hazard found, or where the text is not TOML, so
// that the reader stops there too.
class Guard {
public:
    explicit Guard(std::string_view text) : text_(text) {}

    bool document();

    TomlHazard hazard;
    bool found = false;

private:
    enum class Place { Key, Value, AfterValue };

    bool atEnd() const { return at_ >= text_.size(); }
    bool is(char c) const { return at_ < text_.size() && text_[at_] == c; }
    bool nextIs(char c) const { return at_ + 1 < text_.size() && text_[at_ + 1] == c; }

    bool refuse(std::size_t at, std::string message)
    {
        hazard = {at, std::move(message)};
        found = true;
        return false;
    }
    bool refuseBeyondAscii(Place place);
    // Where the text is not TOML: refused here if the character is beyond
    // ASCII, which the reader could not take, else left to the reader.
    bool refuseIfBeyondAscii(Place place) { return !atEnd() && beyondAscii(text_[at_]) && refuseBeyondAscii(place); }
    // Rule 1, nesting depth (toml_guard.h).
    bool refuseTooDeep() { return refuse(at_, nestingMessage()); }

    bool skipBlanks();
    bool lineBreak();
    bool comment();
    bool restOfLine();
    bool tableHeader(int& contents);
    bool key(int level, char ending, int& lastLevel);
    bool keyPart(int level);
    bool value(int slot);
    bool bareValue();
    bool list(int contents);
    bool inlineTable(int contents);
    bool stringLiteral();
    bool oneLineString(char quote);
    bool multiLineString(char quote);
    bool closingQuotes(char quote);
    bool multiLineEscape();

    std::string_view text_;
    std::size_t at_ = 0;
};

// Rule 2, a character beyond ASCII where the reader asks whether it is a
// space (toml_guard.h): said as what it probably is.
bool Guard::refuseBeyondAscii(Place place)
{
    std::string message = lookalikeMessage(text_, at_);
    if (!message.empty()) {
        return refuse(at_, std::move(message));
    }
    const std::string shown = shownCharacter(text_, at_);
    switch (place) {
    case Place::Key: {
        // The whole word the character stands in, as it would be quoted.
        std::size_t start = at_;
        while (start > 0 && isBareKeyCharacter(text_[start - 1])) {
            --start;
        }
        return refuse(at_, shown + " cannot stand in a bare key, which takes only A-Z, a-z, 0-9, - and _: "
                               "put the key in quotes, as in \"" + printableText(wordAt(text_, start)) + "\"");
    }
    case Place::Value:
        return refuse(at_, shown + " cannot begin a value: text is written in quotes, as in \""
                               + printableText(wordAt(text_, at_)) + "\"");
    case Place::AfterValue:
        break;
    }
    return refuse(at_, shown + " stands after a value, outside any string: a remark goes in a comment, after #");
}

bool Guard::skipBlanks()
{
    const std::size_t start = at_;
    while (is(' ') || is('\t')) {
        ++at_;
    }
    return at_ > start;
}

bool Guard::lineBreak()
{
    if (is('\n')) {
        ++at_;
        return true;
    }
    if (is('\r') && nextIs('\n')) {
        at_ += 2;
        return true;
    }
    return false;
}

// From '#' through the line break, if any.
bool Guard::comment()
{
    ++at_;
    while (!atEnd()) {
        if (lineBreak()) {
            return true;
        }
        if (isControl(text_[at_])) {
            return false;
        }
        ++at_;
    }
    return true;
}

// What may follow a key's value or a table header on its line.
bool Guard::restOfLine()
{
    skipBlanks();
    if (atEnd() || lineBreak()) {
        return true;
    }
    if (is('#')) {
        return comment();
    }
    return refuseIfBeyondAscii(Place::AfterValue);
}

bool Guard::document()
{
    at_ = bodyStart(text_);
    // The level of the keys of the table that the last header opened.
    int contents = 1;
    while (!atEnd()) {
        skipBlanks();
        if (atEnd() || lineBreak()) {
            continue;
        }
        bool goOn = false;
        if (is('#')) {
            goOn = comment();
        } else if (is('[')) {
            goOn = tableHeader(contents) && restOfLine();
        } else {
            int slot = 0;
            goOn = key(contents, '=', slot) && value(slot) && restOfLine();
        }
        if (!goOn) {
            return false;
        }
    }
    return true;
}

// "[a.b]" or "[[a.b]]". A list of tables is a level of its own, above the
// table each header adds to it.
bool Guard::tableHeader(int& contents)
{
    ++at_;
    const bool blanks = skipBlanks();
    const bool listOfTables = is('[');
    if (listOfTables) {
        if (blanks) {
            return false;
        }
        ++at_;
    }
    int last = 0;
    if (!key(listOfTables ? 2 : 1, ']', last)) {
        return false;
    }
    if (listOfTables) {
        if (!is(']')) {
            return false;
        }
        ++at_;
    }
    contents = last + 1;
    return true;
}

// A key of one or more parts joined by dots, its first part at `level`,
// through the `ending` character ('=' or ']') after it.
bool Guard::key(int level, char ending, int& lastLevel)
{
    for (;; ++level) {
        skipBlanks();
        if (!keyPart(level)) {
            return false;
        }
        skipBlanks();
        if (atEnd()) {
            return false;
        }
        if (is(ending)) {
            ++at_;
            lastLevel = level;
            return true;
        }
        if (!is('.')) {
            return refuseIfBeyondAscii(Place::Key);
        }
        ++at_;
    }
}

bool Guard::keyPart(int level)
{
    if (atEnd()) {
        return false;
    }
    if (level > TomlMostLevels) {
        return refuseTooDeep();
    }
    if (is('"') || is('\'')) {
        // The reader reads a multi-line string here whole, then refuses it.
        const bool multiLine = text_.substr(at_, 3) == std::string(3, text_[at_]);
        return stringLiteral() && !multiLine;
    }
    if (!isBareKeyCharacter(text_[at_])) {
        return refuseIfBeyondAscii(Place::Key);
    }
    while (!atEnd() && isBareKeyCharacter(text_[at_])) {
        ++at_;
    }
    return true;
}

// The value of a key or an element of a list, at level `slot`.
bool Guard::value(int slot)
{
    skipBlanks();
    if (atEnd()) {
        return false;
    }
    if (is('"') || is('\'')) {
        return stringLiteral();
    }
    if (is('[')) {
        return list(slot + 1);
    }
    if (is('{')) {
        return inlineTable(slot + 1);
    }
    if (beyondAscii(text_[at_])) {
        return refuseBeyondAscii(Place::Value);
    }
    return bareValue();
}

// A number, a boolean or a date: the reader reads each character up to the
// first that ends a value, whatever it is, quotes included. After a date, a
// space and a digit, it reads the character after the digit whatever it is,
// even one that ends a value, and then on to the next that ends one: rule 3,
// the date path (toml_guard.h).
bool Guard::bareValue()
{
    if (endsValue(text_[at_]) || isControl(text_[at_])) {
        return false;
    }
    const std::size_t start = at_;
    bool timeRead = false;
    for (;;) {
        while (!atEnd() && !endsValue(text_[at_])) {
            if (beyondAscii(text_[at_])) {
                return refuseBeyondAscii(Place::AfterValue);
            }
            ++at_;
        }
        const bool time = is(' ') && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9';
        if (timeRead || !time || !looksLikeADate(text_.substr(start, at_ - start))) {
            return true;
        }
        timeRead = true;
        at_ += 2;
        if (!atEnd()) {
            if (beyondAscii(text_[at_])) {
                return refuseBeyondAscii(Place::AfterValue);
            }
            ++at_;
        }
    }
}

// "[ value, value, ]", over lines and comments, its elements at level
// `contents`.
bool Guard::list(int contents)
{
    if (contents > TomlMostLevels) {
        return refuseTooDeep();
    }
    ++at_;
    bool afterValue = false;
    for (;;) {
        while (skipBlanks() || lineBreak()) {
        }
        if (atEnd()) {
            return false;
        }
        if (is('#')) {
            if (!comment()) {
                return false;
            }
        } else if (is(']')) {
            ++at_;
            return true;
        } else if (is(',') && afterValue) {
            ++at_;
            afterValue = false;
        } else if (afterValue) {
            return refuseIfBeyondAscii(Place::AfterValue);
        } else if (!value(contents)) {
            return false;
        } else {
            afterValue = true;
        }
    }
}

// "{ key = value, key = value }" on one line, its keys at level `contents`.
bool Guard::inlineTable(int contents)
{
    if (contents > TomlMostLevels) {
        return refuseTooDeep();
    }
    ++at_;
    skipBlanks();
    if (is('}')) {
        ++at_;
        return true;
    }
    for (;;) {
        int slot = 0;
        if (!key(contents, '=', slot) || !value(slot)) {
            return false;
        }
        skipBlanks();
        if (is('}')) {
            ++at_;
            return true;
        }
        if (!is(',')) {
            return refuseIfBeyondAscii(Place::AfterValue);
        }
        ++at_;
    }
}

bool Guard::stringLiteral()
{
    const char quote = text_[at_];
    if (text_.substr(at_, 3) == std::string(3, quote)) {
        at_ += 3;
        return multiLineString(quote);
    }
    ++at_;
    return oneLineString(quote);
}

// "…" or '…' on one line. An escape in a basic string is passed over: the
// reader checks it.
bool Guard::oneLineString(char quote)
{
    while (!atEnd()) {
        const char c = text_[at_];
        if (c == quote) {
            ++at_;
            return true;
        }
        if (isControl(c)) {
            return false;
        }
        if (c == '\\' && quote == '"') {
            ++at_;
            if (atEnd()) {
                return false;
            }
        }
        std::size_t length = 0;
        codePointAt(text_, at_, length);
        at_ += length;
    }
    return false;
}

// Past a run of quotes in a multi-line string: true when it ends the string.
// One or two are part of it; three end it, and up to two more before them
// belong to it.
bool Guard::closingQuotes(char quote)
{
    std::size_t run = 0;
    while (at_ + run < text_.size() && text_[at_ + run] == quote) {
        ++run;
    }
    const bool closing = run >= 3;
    at_ += closing ? std::min<std::size_t>(run, 5) : run;
    return closing;
}

// """…""" or '''…''', over lines.
bool Guard::multiLineString(char quote)
{
    while (!atEnd()) {
        const char c = text_[at_];
        if (c == quote) {
            if (closingQuotes(quote)) {
                return true;
            }
        } else if (c == '\\' && quote == '"') {
            if (!multiLineEscape()) {
                return false;
            }
        } else if (!lineBreak()) {
            if (isControl(c)) {
                return false;
            }
            ++at_;
        }
    }
    return false;
}

// Rule 4 (toml_guard.h): a backslash in a multi-line basic string. The
// reader asks whether the character after it is a space, and after a
// backslash that ends a line whether each character that follows is, up to
// the first that is not: each of those must be ASCII.
bool Guard::multiLineEscape()
{
    const std::size_t backslash = at_;
    ++at_;
    if (atEnd()) {
        return false;
    }
    if (beyondAscii(text_[at_])) {
        std::size_t length = 0;
        codePointAt(text_, at_, length);
        return refuse(backslash, "'\\" + printableText(text_.substr(at_, length))
                                     + "' is no escape: a backslash in a string begins one of \\b \\t \\n \\f \\r "
                                       "\\\" \\\\ \\uXXXX \\UXXXXXXXX; write \\\\ for a backslash itself");
    }
    if (!is(' ') && !is('\t') && !is('\n') && !is('\r')) {
        if (isControl(text_[at_])) {
            return false;
        }
        ++at_;
        return true;
    }
    skipBlanks();
    if (!atEnd() && beyondAscii(text_[at_])) {
        return refuse(at_, shownCharacter(text_, at_)
                               + " follows a backslash that ends a line: only blanks may stand after it on its line");
    }
    if (!lineBreak()) {
        return false;
    }
    while (skipBlanks() || lineBreak()) {
    }
    if (!atEnd() && beyondAscii(text_[at_])) {
        std::size_t length = 0;
        const std::uint32_t codePoint = codePointAt(text_, at_, length);
        char escape[16];
        std::snprintf(escape, sizeof escape, codePoint > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(codePoint));
        return refuse(at_, "after a backslash that ends a line, the string must go on with a character of ASCII: "
                           "write " + shownCharacter(text_, at_) + " as its escape " + escape);
    }
    return true;
}

} // namespace

bool tomlTextIsSafe(std::string_view text, TomlHazard& hazard)
{
    Guard guard(text);
    guard.document();
    if (guard.found) {
        hazard = std::move(guard.hazard);
        return false;
    }
    return true;
}
