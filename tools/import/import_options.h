#pragma once

#include <string>

// The command line of wave-import: `wave-import IN.mid [OUT.toml]`, or
// `--help`, or `--version`.

/// What a valid command line asks for.
struct ImportOptions {
    /// The MIDI file to read, as given.
    std::string input;
    /// The song file to write, as given; empty, or "-", for standard output.
    std::string output;
    bool toStandardOutput = true;
};

enum class ImportVerdict { Import, ShowHelp, ShowVersion, Invalid };

struct ParsedImportLine {
    ImportVerdict verdict = ImportVerdict::Invalid;
    /// Filled when the verdict is Import.
    ImportOptions options;
    /// One line saying what is wrong, when the verdict is Invalid.
    std::string problem;
};

/// Reads the arguments after the program name. Options may stand anywhere;
/// "--" ends them, so that a name beginning with '-' can still be written.
/// OUT must end in .toml, in any case, or be "-".
ParsedImportLine parseImportLine(int argc, const char* const* argv);

/// The short usage text that --help prints, ending in a line feed.
extern const char ImportUsage[];

/// The line that --version prints: "wave-import 1.0.0" and a line feed.
extern const char ImportVersion[];
