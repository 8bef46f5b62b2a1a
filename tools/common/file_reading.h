#pragma once

#include <cstddef>
#include <string>

// A whole file read from the disk, as the tools read their input: a song, a
// MIDI file. Reading goes on to the end, so that a pipe will do.

/// Reads the file at `path` into `bytes`, up to `limit` bytes and one more,
/// so that a file longer than the limit can be told from one at it. False,
/// with `error` set to the system's error and `bytes` holding what was read,
/// when it cannot be opened or a read fails.
bool readFileUpTo(const std::string& path, std::size_t limit, std::string& bytes, int& error);
