#pragma once

#include <string>

#include "export/encoded_sound.h"

// The command line of wave-export: `wave-export [--trim] [--song FILE] OUTPUT`
// or `wave-export --print-song`, or `--help`, or `--version`.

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
/// to case (".wav", ".WAV", ".flac", ...). False when the extension is none
/// of those.
bool containerForName(const std::string& name, SoundContainer& container);

/// The short usage text that --help prints, ending in a line feed.
extern const char ExportUsage[];

/// The line that --version prints: "wave-export 1.0.0" and a line feed.
extern const char ExportVersion[];
