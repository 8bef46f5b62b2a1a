#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What a song's text must not hand the TOML reader, found before the reader
// sees it. The guard reads the text as far as the reader would, knowing its
// strings, comments, keys and values, and stops at the first place that one
// of its rules names; where the text is plainly not TOML before it gets
// there, it leaves the text to the reader, which refuses it with its own
// message.
//
// Each rule shields a fault of the reader's version 3.3, so that a version
// without the fault can drop the rule, with its test case (toml_guard_test,
// TomlGuard.EachRuleShieldsAFaultOfTheReader):
//
// 1. Nesting depth. The reader makes a level of the document for each part
//    of a dotted key and each list and inline table within another, and
//    goes through the levels recursively, in reading them and in freeing
//    them; it bounds nested lists and inline tables at 256 and the parts of
//    keys not at all, so a text that nests deep enough exhausts the stack.
//    The guard refuses the level beyond TomlMostLevels.
// 2. Characters beyond ASCII where the reader asks whether one is a space.
//    Its test (is_non_ascii_horizontal_whitespace) reaches a point marked
//    unreachable for U+00A1 to U+0499, U+2C5E to U+2FFF, U+3001 to U+3057
//    and U+FB26 to U+FEFE: undefined behaviour. It asks outside strings and
//    comments, where TOML allows no such character anyway, so the guard
//    refuses every one there, saying what it probably is (toml_lookalikes.h).
// 3. The date path. After a date, a space and a digit, the reader reads the
//    character after the digit whatever it is, even one that ends a value,
//    and asks of it too; the guard refuses a character beyond ASCII there.
// 4. Backslashes in a multi-line basic string. The reader asks of the
//    character after a backslash, and after a backslash that ends a line of
//    each character up to the first that is not a space; the guard refuses
//    a character beyond ASCII in either place.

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
