#pragma once

#include <string>

#include "face/wave.h"

// A song file read from the disk: the one place where wave-export's songs
// meet the file system. The reader itself takes text (parseSong).

/// parseSong on the file at `path`, which must be readable and at most
/// SongFileMaxBytes long. Reads it to its end, so a pipe will do.
bool readSongFile(const std::string& path, Song& song, SongReport& report);

/// The built-in piece as a song, where only a song will do (to hear some of
/// its tracks, or to write its notes). It has no title, as its sound file
/// has none.
void builtinPieceAsSong(Song& song);

/// readSongFile with what it found written to standard error, a line each
/// (locatedLine): the fault, or else the warnings.
bool loadSongFile(const std::string& path, Song& song);
