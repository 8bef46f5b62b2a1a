#pragma once

#include <span>
#include <string>
#include <vector>

#include "song/song.h"

// A song written out as a song file that a person can read and change, and
// that parseSong reads back as the same song, render for render.
//
// Its tracks' steps stand a bar of 16 units to a line, a bar line after
// each; a run of bars that repeats at once is written once, as ( ... )*N,
// and a bar that stands in more than one place, in any track, becomes a
// pattern of the [patterns] table where that makes the text shorter. The
// title, the tempo and the swing stand at the top, those two only where they
// are not the built-in ones; the gains are the shortest decimals that read
// back as them. Text from elsewhere (the title, the comments) that is not
// UTF-8 is read as Latin-1; a control character in the title is written as
// its escape, in a comment as \xNN.

/// The text of `song`, with the lines of `heading` as comments at its top
/// and those of `trackNotes[t]` before track t + 1, where there are any.
/// `song` is one that a song file can say, as parseSong and importMidi give
/// them: its renders one voice after another of tracks numbered from 1, the
/// voices of a track of the same length and settings, on each unit a chord
/// (the first voices play, the others rest), a hold of every voice or a
/// rest of every voice; finite gains; a tempo and swing in their ranges.
std::string songText(const Song& song, std::span<const std::string> heading,
                     std::span<const std::vector<std::string>> trackNotes);
