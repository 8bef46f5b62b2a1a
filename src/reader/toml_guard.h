#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a song's text must not hand the TOML reader, found before the reader
// sees it.
//
// The reader nests its work once for every level of the document (each
// part of a dotted key, each list and inline table within another), so a
// text that nests deep enough exhausts the stack, and it has no bound on
// keys at all. And it asks whether a character is a space with a function
// that, in this version, is undefined for some characters beyond ASCII:
// those outside strings and comments (where TOML allows no such character
// anyway), and inside a multi-line "basic" string right after a backslash
// or as the first character after a backslash that ends a line. The guard
// reads the text as far as the reader would, knowing its strings, comments,
// keys and values, and stops at the first of these places; where the text
// is plainly not TOML before it gets there, it leaves the text to the
// reader, which refuses it with its own message.

/// The deepest a text may nest: levels of keys (each part of a dotted key),
/// lists and inline tables, counted from the top. A song needs three (the
/// [[render]] list, its table, its keys); the reader's recursion at this
/// depth takes some tens of kilobytes of stack.
inline constexpr int TomlMostLevels = 32;

/// A place the reader must not be given: the byte offset in the text, and
/// one line saying what is wrong there and what to write instead.
struct TomlHazard {
    std::size_t offset = 0;
    std::string message;
};

/// Reads `text`, which must be valid UTF-8 (a leading byte-order mark is
/// skipped, as the reader does), as the TOML reader would. False, with
/// `hazard` set, at the first character beyond ASCII that the reader could
/// not take safely, or the first key part, list or inline table that goes
/// deeper than TomlMostLevels; true when the text may go to the reader.
bool tomlTextIsSafe(std::string_view text, TomlHazard& hazard);
