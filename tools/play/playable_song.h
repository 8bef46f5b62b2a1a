#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "play/play_options.h"
#include "face/wave.h"

// A song as wave-play plays it: read from its file (or the built-in piece),
// its tracks silenced as --solo and --mute ask, and the moments of --from
// and --loop found on its timing. Made at the start and again for each
// save under --watch, with the same checks and the same messages.

struct PlayableSong {
    Song song;
    /// What the status line calls it: the title, else the file's name,
    /// printable.
    std::string title;
    UnitTiming timing;
    /// The frame to begin at.
    std::int32_t from = 0;
    /// The frames [loopStart, loopEnd) that repeat; loopEnd 0 without a loop.
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
};

/// Reads the song of `options` and works out its moments. False when it
/// cannot be played, with `problem` set to the line to show: the reader's
/// located message, or what is wrong with a track number or a moment. `warnings`
/// gets the reader's warnings, a line each, either way.
bool readPlayableSong(const PlayOptions& options, PlayableSong& playable, std::string& problem,
                      std::vector<std::string>& warnings);
