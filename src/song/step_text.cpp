/*
 * Turns the text of a track into step codes, and single codes back into tokens. readStepText walks
 * the text once, skipping separators and comments, and cuts out one token after another; readToken
 * sorts each by its shape and hands notes to readNoteName or readNoteNumber. These answer with a
 * ReadToken, whose kind says whether its code counts or which message complaint words. The first
 * bad token ends the reading. stepToken goes the other way and shares the upper limit of the named
 * notes.
 */
#include "song/step_text.h"

#include <array>
#include <cstdint>

#include "song/source_text.h"
#include "sound/sound_constants.h"

namespace {

constexpr int LowestNamedNote = 1;    // C#-1
constexpr int HighestNamedNote = 126; // F#9, just below the rest code
constexpr int HighestNote = 254;      // just below the end code

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '|';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of a run of digits, or -1 when there is none or it has more
// digits than any valid number needs (so that it cannot overflow).
int smallNumber(std::string_view digits, std::size_t mostDigits)
{
    if (digits.empty() || digits.size() > mostDigits) {
        return -1;
    }
    int value = 0;
    for (const char c : digits) {
        if (!isDigit(c)) {
            return -1;
        }
        value = 10 * value + (c - '0');
    }
    return value;
}

// Semitones above C of the letters A to G.
constexpr std::array<int, 7> LetterSemitones = {9, 11, 0, 2, 4, 5, 7};

enum class TokenKind { Unknown, Code, NameOutOfRange, NumberOutOfRange, RestNumber };

// The defaults make an empty initializer mean an unknown token; the code counts only when kind is
// Code.
struct ReadToken {
    TokenKind kind = TokenKind::Unknown;
    StepCode code = STEP_HOLD;
};

ReadToken code(int value)
{
    return {TokenKind::Code, static_cast<StepCode>(value)};
}

// "C4", "F#3", "Gb5", "C#-1": letter, optional sharp or flat, octave.
ReadToken readNoteName(std::string_view token)
{
    if (token.empty() || token[0] < 'A' || token[0] > 'G') {
        return {};
    }
    int semitone = LetterSemitones[static_cast<std::size_t>(token[0] - 'A')];
    std::size_t at = 1;
    if (at < token.size() && (token[at] == '#' || token[at] == 'b')) {
        semitone += token[at] == '#' ? 1 : -1;
        ++at;
    }
    const bool below = at < token.size() && token[at] == '-';
    if (below) {
        ++at;
    }
    const std::string_view octaveDigits = token.substr(at);
    // Checked ahead of the range, so that Cx is an unknown token while C99 is a note out of range.
    for (const char c : octaveDigits) {
        if (!isDigit(c)) {
            return {};
        }
    }
    if (octaveDigits.empty()) {
        return {};
    }
    const int magnitude = smallNumber(octaveDigits, 2);
    const int octave = below ? -magnitude : magnitude;
    // C4 gives 12 * 5 + 0 = 60, C#-1 gives 1. A sharp or flat may cross the octave: Cb4 is 59, the
    // same as B3.
    const int note = 12 * (octave + 1) + semitone;
    // The magnitude itself is tested because negation would hide its -1: C-100 comes out as octave
    // 1 and note 24, which is in range.
    if (magnitude < 0 || note < LowestNamedNote || note > HighestNamedNote) {
        return {TokenKind::NameOutOfRange};
    }
    return code(note);
}

// "n1" to "n254".
ReadToken readNoteNumber(std::string_view token)
{
    if (token.size() < 2 || token[0] != 'n') {
        return {};
    }
    const std::string_view digits = token.substr(1);
    for (const char c : digits) {
        if (!isDigit(c)) {
            return {};
        }
    }
    const int note = smallNumber(digits, 3);
    // Asked before the range, which 127 would pass. More than three digits come back as -1 and
    // fail the range below.
    if (note == STEP_REST) {
        return {TokenKind::RestNumber};
    }
    if (note < 1 || note > HighestNote) {
        return {TokenKind::NumberOutOfRange};
    }
    return code(note);
}

ReadToken readToken(std::string_view token)
{
    if (token == "-") {
        return code(STEP_HOLD);
    }
    if (token == ".") {
        return code(STEP_REST);
    }
    // Reading the first character needs a non-empty token, which readStepText ensures by starting
    // each one at a non-separator.
    if (token[0] == 'n') {
        return readNoteNumber(token);
    }
    return readNoteName(token);
}

std::string complaint(TokenKind kind, std::string_view token)
{
    const std::string quoted = quotedForMessage(token);
    switch (kind) {
    case TokenKind::NameOutOfRange:
        return "note " + quoted + " is out of range: names run from C#-1 to F#9; n128 to n254 write the notes above";
    case TokenKind::NumberOutOfRange:
        return "note " + quoted + " is out of range: numbers run from n1 to n254";
    case TokenKind::RestNumber:
        return quoted + " is the rest code, not a note: write . for a rest";
    case TokenKind::Unknown:
    case TokenKind::Code:
        break;
    }
    return "unknown step token " + quoted + ": a unit is a note (C4, F#3, Gb5, n1 to n254), - to hold or . to rest";
}

} // namespace

bool readStepText(std::string_view text, std::vector<StepCode>& codes, StepTextProblem& problem)
{
    codes.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        if (isSeparator(text[at])) {
            ++at;
            continue;
        }
        // Only a token's first character can open a comment; the # of F#3 is taken up by the scan
        // below. The newline is left for the separator test.
        if (text[at] == '#') {
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        const std::string_view token = text.substr(at, end - at);
        const ReadToken read = readToken(token);
        if (read.kind != TokenKind::Code) {
            problem = {at, complaint(read.kind, token)};
            return false;
        }
        // Tested before the push, so 1440 units pass and one more token fails. On any failure
        // codes keeps the units read so far.
        if (codes.size() == static_cast<std::size_t>(SND_UNIT_NUM)) {
            problem = {at, "more than " + std::to_string(SND_UNIT_NUM) + " units: a track holds at most "
                               + std::to_string(SND_UNIT_NUM) + ", and " + quotedForMessage(token)
                               + " would be unit " + std::to_string(SND_UNIT_NUM + 1)};
            return false;
        }
        codes.push_back(read.code);
        at = end;
    }
    return true;
}

std::string stepToken(StepCode code)
{
    static constexpr std::array<const char*, 12> Names = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                          "Gb", "G",  "Ab", "A",  "Bb", "B"};
    if (code == STEP_HOLD) {
        return "-";
    }
    if (code == STEP_REST) {
        return ".";
    }
    if (code == STEP_END) {
        return "";
    }
    // The rest and end codes have returned above, so 128 to 254 remain here.
    if (code > HighestNamedNote) {
        return "n" + std::to_string(code);
    }
    // Code 61 is entry 1 in octave 61 / 12 - 1 = 4, so Db4; code 1 gives Db-1.
    return Names[code % 12] + std::to_string(code / 12 - 1);
}
