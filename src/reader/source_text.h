#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"

// Places in a song file, counted as the TOML reader counts them, so that its
// positions and ours agree: lines and columns from 1, one column per
// character (a UTF-8 code point; a tab is one), a leading byte-order mark
// not counted.

struct SourcePosition {
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

/// The offset of the text's first character: past a leading byte-order
/// mark (3 bytes), which is not counted, else 0.
std::size_t bodyStart(std::string_view text);

/// Positions come first by line, then by column.
bool operator<(const SourcePosition& a, const SourcePosition& b);

/// A UTF-8 text indexed by line and character, to turn byte offsets into
/// positions and back in logarithmic time, however long its lines.
struct SourceLines {
    std::string_view text;
    /// Byte offset of each line's first character.
    std::vector<std::size_t> lineStarts;
    /// Byte offset of every character, in order.
    std::vector<std::uint32_t> characterStarts;
    /// Index into characterStarts of each line's first character.
    std::vector<std::size_t> lineFirstCharacters;
};

/// Indexes `text`, which must be valid UTF-8 and is not copied.
SourceLines indexLines(std::string_view text);

/// The byte offset at `position`, or the text's size when it lies beyond.
std::size_t offsetOf(const SourceLines& lines, SourcePosition position);

/// The position of the character that holds byte `offset`; the position
/// just after the text's end for an offset at or beyond it.
SourcePosition positionOf(const SourceLines& lines, std::size_t offset);

/// The offset of the first byte of `text` that is not well-formed UTF-8, or
/// npos when all of it is.
std::size_t firstInvalidUtf8(std::string_view text);

/// The position of byte `offset` in a text that need not be UTF-8 as a
/// whole: its line, and its column counting the bytes before it on that
/// line that begin a character.
SourcePosition positionInRawText(std::string_view text, std::size_t offset);

/// The byte offset in `text` from which byte `valueOffset` of a string's
/// value comes, for the TOML string literal (basic or literal, one line or
/// several) whose opening quote is at `literalStart` and whose value is
/// `value`. An escape gives the offset of its backslash. npos when the
/// literal cannot be followed that far.
std::size_t literalOffsetOfValueByte(std::string_view text, std::size_t literalStart, std::string_view value,
                                     std::size_t valueOffset);

/// literalOffsetOfValueByte of every byte of `value` and of its end
/// (value.size() + 1 offsets, the last that of the closing quotes), found in
/// one pass; empty when the literal cannot be followed.
std::vector<std::size_t> literalOffsetsOfValue(std::string_view text, std::size_t literalStart, std::string_view value);

/// `text` with its control characters escaped byte by byte as \xNN, so
/// that it cannot break the one line of a message nor steer the terminal:
/// the bytes below 0x20, DEL (0x7F), U+0080 to U+009F as UTF-8 writes them
/// (0xC2 0x80 to 0xC2 0x9F), and every byte that is not part of a
/// well-formed UTF-8 character (a name in another encoding). Every other
/// character is kept, so that names and text beyond ASCII read as written.
std::string printableText(std::string_view text);

/// A diagnostic of `severity` about `where` in the song read as `name`.
Diagnostic diagnosticAt(std::string_view name, SourcePosition where, std::string message,
                        Severity severity = Severity::Error);

/// The line that the command-line tools write for `diagnostic`:
/// "NAME:LINE:COLUMN: message", the name made printable; "NAME: message"
/// for one without a place.
std::string locatedLine(const Diagnostic& diagnostic);

/// printableText of `text` cut after 32 characters with "...", so that a
/// runaway token or name cannot flood the terminal.
std::string shortenedForMessage(std::string_view text);

/// shortenedForMessage of `text` in single quotes.
std::string quotedForMessage(std::string_view text);

/// A description written by another library, such as the TOML reader's,
/// which may quote the text at length: each run in single quotes cut as
/// shortenedForMessage cuts, the whole cut after 200 characters, made
/// printable.
std::string shortenedDescription(std::string_view description);
