#pragma once

#include <string>

#include "face/wave.h"

// A song file read from the disk: the one place where wave-export's songs
// meet the file system. The reader itself takes text (parseSong).

/// parseSong on the file at `path`, which must be readable and at most
/// SongFileMaxBytes long. Reads it to its end, so a pipe will do.
bool readSongFile(const std::string& path, Song& song, SongReport& report);

/// readSongFile with what it found written to standard error, a line each
/// (locatedLine): the fault, or else the warnings.
bool loadSongFile(const std::string& path, Song& song);
