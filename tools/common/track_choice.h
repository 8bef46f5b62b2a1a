#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "face/wave.h"

// The tracks a tool is told to hear alone or to leave out (--solo N,
// --mute N), as wave-export and wave-play take them.

/// A track's number as --solo and --mute take it: 1 to 2^31 - 1, in decimal
/// digits alone. False when `text` is not one.
bool readTrackNumber(const char* text, std::int32_t& track);

/// What is wrong when `option` (--solo or --mute) has no track number after it.
std::string trackNumberNeeded(const std::string& option);

/// What is wrong when a track that --solo or --mute names is not one of the
/// song's: "--solo 8: the song has 7 tracks, ...". Empty when all are.
std::string missingTrackProblem(const Song& song, const std::vector<std::int32_t>& solo,
                                const std::vector<std::int32_t>& mute);
