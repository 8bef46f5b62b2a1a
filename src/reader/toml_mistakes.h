#pragma once

#include <string>

#include "reader/source_text.h"

// The slips in a song file that the TOML reader refuses in its own words,
// which say what it expected rather than what the musician meant: a
// string that runs on to the next line in one pair of quotes, a decimal
// comma. (Typographic quotes never reach the reader: the guard names
// them.)

/// What the refusal of the TOML reader at `where` in `lines` most likely
/// means and what to write instead, when it is one of those slips; empty
/// otherwise, when the reader's own description has to do.
std::string tomlMistake(const SourceLines& lines, SourcePosition where);
