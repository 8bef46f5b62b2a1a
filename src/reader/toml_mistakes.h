#pragma once

#include <string>

#include "reader/source_text.h"

// The slips in a song file that the TOML reader refuses in its own words,
// which say what it expected rather than what the musician meant: a
// string that runs on to the next line in one pair of quotes, a decimal
// comma, text without quotes, a decimal without a digit before its point
// (.08), a percentage (8%), a number with its unit (120 bpm). (Typographic
// quotes never reach the reader: the guard names them.)

/// What the refusal of the TOML reader at `where` in `lines` most likely
/// means and what to write instead, when it is one of those slips, with
/// `where` moved to the start of the value it concerns; empty otherwise,
/// when the reader's own description has to do.
std::string tomlMistake(const SourceLines& lines, SourcePosition& where);
