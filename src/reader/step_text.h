#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "synth/step_string.h"

// The tokens of a render's steps as a musician writes them, one per sound
// unit (the groups, patterns and separators around them are in
// step_expansion.h):
//
//   C4 F#3 Gb5  a note by name and octave; A4 is note 69 (441.9 Hz), C4 is 60
//   n1 … n254   a note by its number, except n127, which is the rest code
//   C4+E4+G4    a chord: notes joined by +, without spaces, one voice each
//   -           hold: the sound goes on
//   .           rest: no new note; the voice stops, the echoes ring on
//
// Names cover the notes 1 to 126, C#-1 (Db-1) to F#9 (Gb9); the notes above
// the rest code, 128 to 254, all far above what the frame rate can carry,
// are written by number. The end code is never written: a text shorter than
// SND_UNIT_NUM units ends where its tokens end.

/// The most notes one chord joins, each a voice of its track.
inline constexpr std::size_t MostChordNotes = 16;

/// Reads one token into the codes of its unit: one code for a note, a hold
/// or a rest; a chord's notes in the order written. False, with `problem`
/// set to one line saying what is wrong and what to write instead (c4, H4,
/// R, C♯4, C4-E4-G4 and other usual slips each have their own), for any
/// other token. `token`: not empty, without separators.
bool readUnitToken(std::string_view token, std::vector<StepCode>& codes, std::string& problem);

/// The token that writes `code`, the reverse of readUnitToken: "-" for a
/// hold, "." for a rest, the name with flats for notes 1 to 126 (60 is
/// "C4", 61 "Db4"), "n128" to "n254" above. Empty for the end code.
std::string stepToken(StepCode code);
