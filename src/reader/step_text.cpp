/*
 * Reads one token of step text into the codes of its unit, and writes a code back as a token.
 * readUnitToken settles holds and rests itself, hands a token with a + to readChord, and takes
 * anything else as a single note. Both note paths rest on readNote, which only classifies the
 * text; noteComplaint turns that verdict into a message, and unknownTokenComplaint looks for the
 * slip behind a token of no known form. Nothing is kept between calls, so tokens may be read in
 * any order.
 */
#include "reader/step_text.h"

#include <array>
#include <cstdint>

#include "reader/source_text.h"

namespace {

constexpr int LowestNamedNote = 1;    // C#-1
constexpr int HighestNamedNote = 126; // F#9, just below the rest code
constexpr int HighestNote = 254;      // just below the end code

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True for an empty text too, so callers rule that out themselves.
bool allDigits(std::string_view text)
{
    for (const char c : text) {
        if (!isDigit(c)) {
            return false;
        }
    }
    return true;
}

// The value of a run of digits, or -1 when there is none or it has more
// digits than any valid number needs (so that it cannot overflow).
int smallNumber(std::string_view digits, std::size_t mostDigits)
{
    // Callers allow 2 or 3 digits, so a value read is 0 to 999 and cannot be mistaken for the -1.
    if (digits.empty() || digits.size() > mostDigits || !allDigits(digits)) {
        return -1;
    }
    int value = 0;
    for (const char c : digits) {
        value = 10 * value + (c - '0');
    }
    return value;
}

// Semitones above C of the letters A to G.
constexpr std::array<int, 7> LetterSemitones = {9, 11, 0, 2, 4, 5, 7};

// Each kind but Note leads to its own message in noteComplaint. Unknown is what a plain {}
// returns: the token does not have the form of a note at all.
enum class NoteKind { Unknown, Note, NameOutOfRange, NumberOutOfRange, RestNumber };

struct ReadNote {
    NoteKind kind = NoteKind::Unknown;
    // Means something only when kind is Note; check the kind first.
    StepCode code = STEP_HOLD;
};

// The cast does not check the range, so callers do that before they come here.
ReadNote note(int value)
{
    return {NoteKind::Note, static_cast<StepCode>(value)};
}

// "C4", "F#3", "Gb5", "C#-1": letter, optional sharp or flat, octave.
ReadNote readNoteName(std::string_view token)
{
    if (token.empty() || token[0] < 'A' || token[0] > 'G') {
        return {};
    }
    int semitone = LetterSemitones[static_cast<std::size_t>(token[0] - 'A')];
    std::size_t at = 1;
    if (at < token.size() && (token[at] == '#' || token[at] == 'b')) {
        // A flat on C or a sharp on B crosses into the next octave, and the sum below carries it
        // over: Cb4 gives 59, the same as B3, and B#4 gives 72, the same as C5.
        semitone += token[at] == '#' ? 1 : -1;
        ++at;
    }
    const bool below = at < token.size() && token[at] == '-';
    if (below) {
        ++at;
    }
    const std::string_view octaveDigits = token.substr(at);
    if (octaveDigits.empty() || !allDigits(octaveDigits)) {
        return {};
    }
    const int magnitude = smallNumber(octaveDigits, 2);
    const int octave = below ? -magnitude : magnitude;
    // C4 gives 12 * 5 + 0 = 60, C#-1 gives 0 + 1 = 1 and F#9 gives 120 + 6 = 126. C-1 would be 0
    // and G9 would be 127, the rest code, so both are refused.
    const int value = 12 * (octave + 1) + semitone;
    // An octave of three or more digits comes back from smallNumber as -1. Without the test of
    // magnitude, D100 would give 2 and pass as D-1.
    if (magnitude < 0 || value < LowestNamedNote || value > HighestNamedNote) {
        return {NoteKind::NameOutOfRange};
    }
    return note(value);
}

// "n1" to "n254".
ReadNote readNoteNumber(std::string_view token)
{
    if (token.size() < 2 || token[0] != 'n' || !allDigits(token.substr(1))) {
        return {};
    }
    const int value = smallNumber(token.substr(1), 3);
    // 127 lies within 1 to 254, so it must be caught before the range test to get its own message.
    // More than three digits arrive as -1 and fail that test.
    if (value == STEP_REST) {
        return {NoteKind::RestNumber};
    }
    if (value < 1 || value > HighestNote) {
        return {NoteKind::NumberOutOfRange};
    }
    return note(value);
}

ReadNote readNote(std::string_view token)
{
    return !token.empty() && token[0] == 'n' ? readNoteNumber(token) : readNoteName(token);
}

bool isNote(std::string_view token)
{
    return readNote(token).kind == NoteKind::Note;
}

std::string quoted(std::string_view text)
{
    return quotedForMessage(text);
}

// `text` with every `from` replaced by `to`.
std::string replaced(std::string_view text, std::string_view from, std::string_view to)
{
    // `from` must not be empty, or the position would never advance.
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, from.size()) == from) {
            result += to;
            at += from.size();
        } else {
            result += text[at++];
        }
    }
    return result;
}

// Whether every part of `token` between the `joint`s is a note, and there
// are at least two.
bool notesJoinedBy(std::string_view token, char joint)
{
    // Counts the parts before the current one, so 1 at the last part means two notes: C4 alone
    // ends with 0 and is refused, C4-E4 ends with 1.
    std::size_t parts = 0;
    for (std::size_t start = 0;; ++parts) {
        const std::size_t end = token.find(joint, start);
        // At the last part `end` is npos, and substr cuts the oversized length down to what is
        // left.
        if (!isNote(token.substr(start, end - start))) {
            return false;
        }
        if (end == std::string_view::npos) {
            return parts >= 1;
        }
        start = end + 1;
    }
}

constexpr std::string_view WhatAUnitIs = "a unit is a note (C4, F#3, Gb5, n1 to n254), a chord (C4+E4+G4), - to hold or . to rest";

// What is wrong with a token that is no note, and what was probably meant:
// the slips of musicians used to other notations first.
std::string unknownTokenComplaint(std::string_view token)
{
    const std::string what = quoted(token);
    // Needs a token that is not empty; readChord reports an empty part before it asks for a
    // complaint.
    const char first = token[0];
    if (token == "R" || token == "r" || token == "_" || token == "x" || token == "X" || token == "~"
        || token == "z" || token == "rest") {
        return what + " is not a rest here: write . for a unit without a new note, or - to let the note go on";
    }
    if (first >= 'a' && first <= 'g') {
        std::string capital(token);
        capital[0] = static_cast<char>(first - 'a' + 'A');
        // Advice is given only if the corrected token really reads as a note, so other words that
        // begin with a to g go on to the later tests.
        if (isNote(capital)) {
            return "unknown step token " + what + ": note names begin with a capital letter: write " + quoted(capital);
        }
    }
    if (first == 'H' || first == 'h') {
        const std::string b = "B" + std::string(token.substr(1));
        if (isNote(b)) {
            return "there is no note H: the B a semitone below C is written B here, so " + what + " is " + quoted(b);
        }
    }
    if (first >= 'A' && first <= 'G' && (token.size() == 1 || (token.size() == 2 && (token[1] == '#' || token[1] == 'b')))) {
        return "note " + what + " needs its octave, as in " + quoted(std::string(token) + "4")
               + ": octaves run from -1 to 9, and C4 is middle C";
    }
    if (token.find("\u266F") != std::string_view::npos || token.find("\u266D") != std::string_view::npos) {
        const std::string plain = replaced(replaced(token, "\u266F", "#"), "\u266D", "b");
        return "unknown step token " + what + ": write the sharp as # and the flat as b, as in " + quoted(plain);
    }
    if (notesJoinedBy(token, '-')) {
        return what + " looks like a chord: join its notes with +, as in " + quoted(replaced(token, "-", "+"))
               + "; a - of its own holds";
    }
    if (token == "\u2013" || token == "\u2014" || token == "\u2212") {
        return "unknown step token " + what + ": write a hold with the plain hyphen -";
    }
    if (token == "\u00B7" || token == "\u2026") {
        return "unknown step token " + what + ": write a rest with the plain full stop .";
    }
    // 60 is answered with n60, but 127 and 300 make no note with an n before them and get the
    // general message below.
    if (allDigits(token) && isNote("n" + std::string(token))) {
        return "unknown step token " + what + ": a note by number begins with n: write " + quoted("n" + std::string(token));
    }
    if (token.find('*') != std::string_view::npos) {
        return "unknown step token " + what + ": to play tokens again, put them in a group and count it, as in ( C4 - )*4";
    }
    return "unknown step token " + what + ": " + std::string(WhatAUnitIs);
}

// Why `token` is not a note, or empty when it is one.
std::string noteComplaint(std::string_view token)
{
    const std::string what = quoted(token);
    switch (readNote(token).kind) {
    case NoteKind::Note:
        return {};
    case NoteKind::NameOutOfRange:
        return "note " + what + " is out of range: names run from C#-1 to F#9; n128 to n254 write the notes above";
    case NoteKind::NumberOutOfRange:
        return "note " + what + " is out of range: numbers run from n1 to n254";
    case NoteKind::RestNumber:
        return what + " is the rest code, not a note: write . for a rest";
    case NoteKind::Unknown:
        break;
    }
    return unknownTokenComplaint(token);
}

// Appends to `codes`, which must come in empty because its size is the count of notes so far.
// After false it may still hold the notes read before the fault.
bool readChord(std::string_view token, std::vector<StepCode>& codes, std::string& problem)
{
    const std::string what = quoted(token);
    for (std::size_t start = 0;;) {
        const std::size_t end = token.find('+', start);
        const std::string_view part = token.substr(start, end - start);
        // Catches a + at either end as well as two in a row: C4+ leaves an empty part after its
        // last +.
        if (part.empty()) {
            problem = "chord " + what + " has an empty place: join its notes with one + each, as in C4+E4+G4";
            return false;
        }
        if (part == "-" || part == ".") {
            problem = "chord " + what + " joins a " + (part == "-" ? "hold" : "rest")
                      + ": a chord joins notes; a " + std::string(part) + " of its own holds or rests all its voices";
            return false;
        }
        const ReadNote read = readNote(part);
        if (read.kind != NoteKind::Note) {
            problem = "in chord " + what + ": " + noteComplaint(part);
            return false;
        }
        // Tested before the note is added, so MostChordNotes notes pass and the next one is
        // refused.
        if (codes.size() == MostChordNotes) {
            problem = "chord " + what + " joins more than " + std::to_string(MostChordNotes) + " notes, the most a chord holds";
            return false;
        }
        codes.push_back(read.code);
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

// Go by the result, not by `problem`: a hold, a rest or a good chord leaves whatever text was in
// it.
bool readUnitToken(std::string_view token, std::vector<StepCode>& codes, std::string& problem)
{
    codes.clear();
    if (token == "-" || token == ".") {
        codes.push_back(token == "-" ? STEP_HOLD : STEP_REST);
        return true;
    }
    if (token.find('+') != std::string_view::npos) {
        return readChord(token, codes, problem);
    }
    problem = noteComplaint(token);
    if (!problem.empty()) {
        return false;
    }
    // An empty complaint means that the kind is Note, so this second reading has a valid code.
    codes.push_back(readNote(token).code);
    return true;
}

std::string stepToken(StepCode code)
{
    static constexpr std::array<const char*, 12> Names = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                          "Gb", "G",  "Ab", "A",  "Bb", "B"};
    if (code == STEP_HOLD) {
        return "-";
    }
    // Must come before the test for high notes, which would write the rest code as n127, a token
    // that readNoteNumber refuses.
    if (code == STEP_REST) {
        return ".";
    }
    if (code == STEP_END) {
        return "";
    }
    if (code > HighestNamedNote) {
        return "n" + std::to_string(code);
    }
    // 61 gives 61 % 12 = 1, Db, and 61 / 12 - 1 = 4, so Db4; 1 gives Db-1. Both read back to the
    // same code.
    return Names[code % 12] + std::to_string(code / 12 - 1);
}
