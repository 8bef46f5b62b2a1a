#pragma once

#include <string>

/// The player's piece as a song file: its seven renders in schedule order,
/// each with its channel, gains and steps, one bar to three lines (a
/// comment with the bar's time and chords, then a line per half bar), and
/// comments that say what each track plays. Rendering it gives the piece's
/// PCM bit for bit.
std::string builtinSongText();
