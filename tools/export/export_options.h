#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/encoded_sound.h"
#include "face/wave.h"

// The command line of wave-export:
// `wave-export [--trim] [--song FILE] [--solo N] [--mute N] OUTPUT` or
// `wave-export --print-song`, or `--help`, or `--version`.

/// What a valid command line asks for.
struct ExportOptions {
    /// The file to write, as given; "-" for standard output.
    std::string output;
    /// True when OUTPUT is "-": a WAV stream on standard output, no file.
    bool toStandardOutput = false;
    SoundContainer container = SoundContainer::Wav;
    /// End the file after its last frame that is not silent.
    bool trim = false;
    /// The song file to render, as given; empty for the built-in piece.
    std::string song;
    /// The tracks to hear alone and those to leave out, as numbered from 1
    /// on the command line, in the order given; not yet checked against the
    /// song.
    std::vector<std::int32_t> solo;
    std::vector<std::int32_t> mute;
};

enum class CommandLineVerdict { Export, ShowHelp, ShowVersion, PrintSong, Invalid };

struct ParsedCommandLine {
    CommandLineVerdict verdict = CommandLineVerdict::Invalid;
    /// Filled when the verdict is Export.
    ExportOptions options;
    /// One line saying what is wrong, when the verdict is Invalid.
    std::string problem;
};

/// Reads the arguments after the program name. Options may stand anywhere;
/// "--" ends them, so that a name beginning with '-' can still be written.
ParsedCommandLine parseCommandLine(int argc, const char* const* argv);

/// The container for a file name by its extension, compared without regard
/// to case (".wav", ".WAV", ".flac", ".mid", ".midi", ...). False when the
/// extension is none of those.
bool containerForName(const std::string& name, SoundContainer& container);

/// The short usage text that --help prints, ending in a line feed.
extern const char ExportUsage[];

/// The line that --version prints: "wave-export 1.0.0" and a line feed.
extern const char ExportVersion[];
