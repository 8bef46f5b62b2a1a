#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "synth/step_string.h"

// The steps of a render as a musician writes them: whitespace-separated
// tokens, one per sound unit.
//
//   C4 F#3 Gb5  a note by name and octave; A4 is note 69 (441.9 Hz), C4 is 60
//   n1 … n254   a note by its number, except n127, which is the rest code
//   -           hold: the sound goes on
//   .           rest: silence for one unit
//   |           a bar line, anywhere; it takes no unit
//   #           at the start of a token: a comment to the end of the line
//
// Names cover the notes 1 to 126, C#-1 (Db-1) to F#9 (Gb9); the notes above
// the rest code, 128 to 254, all far above what the frame rate can carry,
// are written by number. The end code is never written: a text shorter than
// SND_UNIT_NUM units ends where its tokens end.

/// The first thing wrong in a steps text: the byte offset of the token in
/// the text, and one line saying what is wrong with it.
struct StepTextProblem {
    std::size_t offset = 0;
    std::string message;
};

/// Reads a steps text into `codes`, one code per unit, at most SND_UNIT_NUM
/// of them, without an end code. False, with `problem` set, at the first
/// unknown token, note out of range, or unit beyond the SND_UNIT_NUM-th.
bool readStepText(std::string_view text, std::vector<StepCode>& codes, StepTextProblem& problem);

/// The token that writes `code`, the reverse of readStepText: "-" for a
/// hold, "." for a rest, the name with flats for notes 1 to 126 (60 is
/// "C4", 61 "Db4"), "n128" to "n254" above. Empty for the end code.
std::string stepToken(StepCode code);
