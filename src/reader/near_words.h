#pragma once

#include <cstddef>
#include <string_view>

// Telling a slip of the keyboard from a word that is simply unknown, for
// messages that offer what was probably meant.

/// The number of single-character insertions, deletions and changes that
/// turn `a` into `b`, for words of up to 32 bytes each; 99 when either is
/// longer.
std::size_t editDistance(std::string_view a, std::string_view b);

/// Whether `written` is probably a slip for `known`: at most two edits apart.
bool isNearWord(std::string_view written, std::string_view known);
