#pragma once

#include <array>
#include <cstdint>

#include "synth/step_string.h"

// The seven step strings of the built-in piece, numbered in render order.
// All seven are 16 bars of 32 units: the piece lasts 512 units, 1,411,072
// frames, 63.994 s, and the rest of every track is left to the echo tails.

/// Sound units of the piece, 0 to 511; every string ends at unit 512.
inline constexpr std::int32_t SONG_UNITS = 512;

/// Units per bar, about 4.0 s; a bar's positions run 0 to 31, and its two
/// halves of 16 units each carry one chord of the piece.
inline constexpr std::int32_t SONG_BAR_UNITS = 32;

/// Bars of the piece, 0 to 15.
inline constexpr std::int32_t SONG_BARS = SONG_UNITS / SONG_BAR_UNITS;

/// One string of the piece: codes for units 0 to 511, then STEP_END at 512.
using SongString = std::array<StepCode, SONG_UNITS + 1>;

/// Channel 2, upper chord voice: a rest and five notes per half bar, from
/// bar 0.
extern const SongString StepString1;
/// Channel 2, middle chord voice: the rhythm of string 1, two to four
/// semitones below it.
extern const SongString StepString2;
/// Channel 2, bass: the root of the chord on every fourth unit, from bar 0.
extern const SongString StepString3;
/// Channel 3, arpeggio: the three chord tones in turn on every unit, from
/// bar 2 (unit 64, 8 s); the second half of bar 7 holds.
extern const SongString StepString4;
/// Channel 1, the melody: 76 notes from bar 8 (unit 256, 32 s) to the end.
extern const SongString StepString5;
/// Channel 10, falling noise: a beat on every fourth unit from bar 4
/// (unit 128, 16 s), with fills.
extern const SongString StepString6;
/// Channel 11, filtered noise: the backbeat, every eighth unit from position
/// 4, after a lead-in on the last two units of bar 3 (unit 126, 15.75 s),
/// with fills.
extern const SongString StepString7;
