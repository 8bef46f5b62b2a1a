#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Characters beyond ASCII as a message about a song's text shows them, and
// those that are easily taken for something TOML means (a typographic quote,
// a space of another kind) or show nothing at all (the invisible ones): what
// the guard (toml_guard.h) says where it keeps one from the TOML reader.

/// The code point of the well-formed UTF-8 sequence at byte `at` of `text`,
/// and its length in bytes, 1 to 4.
std::uint32_t codePointAt(std::string_view text, std::size_t at, std::size_t& length);

/// What a character is easily taken for.
enum class Lookalike {
    None,      ///< nothing else
    Quote,     ///< a straight quote: a typographic one, a prime, a guillemet
    Space,     ///< a plain space: a no-break space, an ideographic one
    Invisible, ///< nothing: a zero-width character, a control beyond ASCII
};

/// What `codePoint` is easily taken for.
Lookalike lookalikeOf(std::uint32_t codePoint);

/// "U+00E9": the code point's number as a message gives it.
std::string codePointName(std::uint32_t codePoint);

/// The character at byte `at` as a message shows it: "'é' (U+00E9)", or its
/// number alone when it is invisible.
std::string shownCharacter(std::string_view text, std::size_t at);

/// For a character at `at` that looks like something TOML means or shows
/// nothing: what it is and what to write instead. Empty for any other.
std::string lookalikeMessage(std::string_view text, std::size_t at);
