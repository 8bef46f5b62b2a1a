#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "play/time_text.h"

// The command line of wave-play:
// `wave-play [--from TIME] [--loop FROM-TO] [--solo N] [--mute N] [--watch] [SONG]`,
// or `--help`, or `--version`.

/// What a valid command line asks for.
struct PlayOptions {
    /// The song file to play, as given; empty for the built-in piece.
    std::string song;
    /// Where to begin; the start, or the loop's start, when not given; and
    /// as it was written.
    std::optional<TimePoint> from;
    std::string fromText;
    /// The range to repeat, and as it was written.
    std::optional<TimeRange> loop;
    std::string loopText;
    /// The tracks to hear alone and those to leave out, as numbered from 1
    /// on the command line, in the order given; not yet checked against the
    /// song.
    std::vector<std::int32_t> solo;
    std::vector<std::int32_t> mute;
    /// Read the song again whenever it is saved.
    bool watch = false;
};

enum class PlayVerdict { Play, ShowHelp, ShowVersion, Invalid };

struct ParsedPlayCommandLine {
    PlayVerdict verdict = PlayVerdict::Invalid;
    /// Filled when the verdict is Play.
    PlayOptions options;
    /// One line saying what is wrong, when the verdict is Invalid.
    std::string problem;
};

/// Reads the arguments after the program name. Options may stand anywhere;
/// "--" ends them, so that a song whose name begins with '-' can be named.
ParsedPlayCommandLine parsePlayCommandLine(int argc, const char* const* argv);

/// The usage text that --help prints, ending in a line feed.
extern const char PlayUsage[];

/// The line that --version prints: "wave-play 1.0.0" and a line feed.
extern const char PlayVersion[];
