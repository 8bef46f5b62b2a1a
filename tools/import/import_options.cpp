/*
 * Turns wave-import's arguments into a verdict and, for an import, the file names, and holds the
 * texts for --help and --version. The arguments are walked once from left to right, and the first
 * help, version or bad argument met there ends the walk; only after it are the names checked as a
 * whole. Nothing is opened or printed here: the caller acts on the verdict.
 */
#include "import/import_options.h"

#include <cctype>
#include <string_view>

#include "common/shown_name.h"
#include "wave_version.h"

const char ImportUsage[] =
    "usage: wave-import IN.mid [OUT.toml]\n"
    "\n"
    "Reads the Standard MIDI File IN.mid (format 0 or 1) and writes it as a song\n"
    "file for wave-export: to OUT.toml, or without it (or with -) to standard\n"
    "output. Its notes go to the nearest sixteenth at its first tempo, each\n"
    "track and channel becomes a track, the drums the noise instruments. A file\n"
    "that wave-export wrote comes back as the song it was.\n"
    "\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "What the reading moved or left out goes to standard error. A file appears\n"
    "only when it is complete.\n";

const char ImportVersion[] = "wave-import " WAVE_VERSION "\n";

namespace {

ParsedImportLine invalid(std::string problem)
{
    // The verdict is left at its default, Invalid.
    ParsedImportLine parsed;
    parsed.problem = std::move(problem);
    return parsed;
}

bool isSongFileName(std::string_view name)
{
    // For a shorter name size() - 5 would wrap around and substr would throw; .toml alone passes.
    if (name.size() < 5) {
        return false;
    }
    std::string extension(name.substr(name.size() - 5));
    for (char& c : extension) {
        // tolower is undefined for a negative char, which a byte of a UTF-8 name can be.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".toml";
}

} // namespace

ParsedImportLine parseImportLine(int argc, const char* const* argv)
{
    ParsedImportLine parsed;
    ImportOptions& options = parsed.options;
    int names = 0;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone - is one character long and so counts as a name; as OUT it stands for standard
        // output.
        if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                parsed.verdict = ImportVerdict::ShowHelp;
                return parsed;
            } else if (argument == "--version") {
                parsed.verdict = ImportVerdict::ShowVersion;
                return parsed;
            } else {
                return invalid("unknown option " + quotedName(argument));
            }
            continue;
        }
        if (names == 2) {
            return invalid("only IN and OUT may be given, not also " + quotedName(argument));
        }
        (names++ == 0 ? options.input : options.output) = argument;
    }
    if (names == 0 || options.input.empty()) {
        return invalid("no IN.mid given: the MIDI file to read");
    }
    // The count tells an OUT given as empty, which is refused, from one left out, which means
    // standard output.
    if (names == 2 && options.output.empty()) {
        return invalid("OUT is empty: give the name of the song file to write, or - for standard output");
    }
    options.toStandardOutput = options.output.empty() || options.output == "-";
    if (!options.toStandardOutput && !isSongFileName(options.output)) {
        return invalid("cannot write a song to " + quotedName(options.output)
                       + ": its name must end in .toml, or be - for standard output");
    }
    parsed.verdict = ImportVerdict::Import;
    return parsed;
}
