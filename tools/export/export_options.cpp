/*
 * Turns the arguments of wave-export into one verdict with its options, or with a single line
 * saying what is wrong. A loop over the arguments collects options and the one OUTPUT, and ends
 * early at a help or version request or at the first mistake. What depends on the whole line, such
 * as whether --print-song stands alone and which container the name of OUTPUT asks for, is settled
 * after the loop. No file is opened here, and track numbers are not compared with a song.
 */
#include "export/export_options.h"

#include <cctype>
#include <string_view>

#include "common/shown_name.h"
#include "common/track_choice.h"
#include "face/wave.h"
#include "wave_version.h"

const char ExportUsage[] =
    "usage: wave-export [--trim] [--song FILE] [--solo N] [--mute N] OUTPUT\n"
    "       wave-export --print-song\n"
    "\n"
    "Renders the piece exactly as wave plays it, or the song in FILE on the same\n"
    "instruments, and writes it as 16-bit stereo at 22,050 frames per second:\n"
    "the whole 180-second block, or with --trim only up to its last sound.\n"
    "A name ending in .mid gets the notes as a MIDI file instead.\n"
    "\n"
    "  OUTPUT        a name ending in .wav, .flac or .mid, or - for WAV on standard output\n"
    "  --trim        end the file after the last frame that is not silent\n"
    "  --song FILE   render the song file FILE (TOML) instead of the built-in piece\n"
    "  --solo N      hear track N alone (tracks count from 1 as written); repeatable\n"
    "  --mute N      leave track N out of the mix, its noise drawn as if it played;\n"
    "                repeatable\n"
    "  --print-song  write the built-in piece as a song file on standard output\n"
    "  -h, --help    show this text\n"
    "  --version     show the version\n"
    "\n"
    "Progress goes to standard error. A file appears only when it is complete.\n";

const char ExportVersion[] = "wave-export " WAVE_VERSION "\n";

namespace {

std::string lowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        // std::tolower is defined only for EOF and unsigned char values, so a byte of a UTF-8
        // name, negative where char is signed, must be cast first. The lowered copy serves
        // comparison only.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Starts from a fresh result, so options gathered before the mistake are not passed on.
ParsedCommandLine invalid(std::string problem)
{
    ParsedCommandLine parsed;
    parsed.verdict = CommandLineVerdict::Invalid;
    parsed.problem = std::move(problem);
    return parsed;
}

bool isSongFileName(const std::string& name)
{
    // More than five characters are required, so a bare ".toml" doesn't count; the same test keeps
    // the subtraction from wrapping below zero on short names.
    return name.size() > 5 && lowerCase(std::string_view(name).substr(name.size() - 5)) == ".toml";
}

} // namespace

bool containerForName(const std::string& name, SoundContainer& container)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    // A dot before the last slash belongs to a directory: "v1.2/out" has its dot at 2 and its
    // slash at 4, so it has no extension. On false, `container` is left unchanged.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    const std::string extension = lowerCase(std::string_view(name).substr(dot + 1));
    if (extension == "wav") {
        container = SoundContainer::Wav;
        return true;
    }
    if (extension == "flac") {
        container = SoundContainer::Flac;
        return true;
    }
    if (extension == "mid" || extension == "midi") {
        container = SoundContainer::Midi;
        return true;
    }
    return false;
}

ParsedCommandLine parseCommandLine(int argc, const char* const* argv)
{
    ParsedCommandLine parsed;
    bool haveOutput = false;
    bool optionsEnded = false;
    bool printSong = false;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" is too short to be an option and falls through to be taken as OUTPUT.
        const bool looksLikeOption = argument.size() > 1 && argument[0] == '-';
        if (!optionsEnded && looksLikeOption) {
            if (argument == "--") {
                optionsEnded = true;
            } else if (argument == "--help" || argument == "-h") {
                // Returns at once, so order matters: "--help --bogus" shows the help, while
                // "--bogus --help" reports the unknown option.
                parsed.verdict = CommandLineVerdict::ShowHelp;
                return parsed;
            } else if (argument == "--version") {
                parsed.verdict = CommandLineVerdict::ShowVersion;
                return parsed;
            } else if (argument == "--trim") {
                parsed.options.trim = true;
            } else if (argument == "--print-song") {
                printSong = true;
            } else if (argument == "--song") {
                // The bound is tested before the next argument is touched. An empty name is
                // refused because an empty `song` means that none was given.
                if (i + 1 == argc || argv[i + 1][0] == '\0') {
                    return invalid("--song needs the name of a song file");
                }
                // The next argument is taken whatever it looks like, even "--trim", and skipped by
                // the loop. A repeated --song replaces the earlier one.
                parsed.options.song = argv[++i];
            } else if (argument == "--solo" || argument == "--mute") {
                std::int32_t track = 0;
                if (i + 1 == argc || !readTrackNumber(argv[i + 1], track)) {
                    return invalid(trackNumberNeeded(argument));
                }
                ++i;
                (argument == "--solo" ? parsed.options.solo : parsed.options.mute).push_back(track);
            } else {
                return invalid("unknown option " + quotedName(argument));
            }
            continue;
        }
        if (haveOutput) {
            const bool firstIsSong = isSongFileName(parsed.options.output);
            // With two names, exactly one ending in .toml, and no --song so far, as in "tune.toml
            // out.wav", the song was probably given without its option. The message then shows the
            // corrected command, whichever name came first.
            if (parsed.options.song.empty() && firstIsSong != isSongFileName(argument)) {
                const std::string& song = firstIsSong ? parsed.options.output : argument;
                const std::string& output = firstIsSong ? argument : parsed.options.output;
                return invalid(quotedName(song) + " is a song file: give it with --song, as in wave-export --song "
                               + printableText(song) + " " + printableText(output));
            }
            return invalid("only one OUTPUT may be given, not also " + quotedName(argument));
        }
        parsed.options.output = argument;
        haveOutput = true;
    }
    // Tested after the loop, so that a conflicting argument is found on either side of
    // --print-song.
    if (printSong) {
        if (haveOutput || parsed.options.trim || !parsed.options.song.empty() || !parsed.options.solo.empty()
            || !parsed.options.mute.empty()) {
            return invalid("--print-song stands alone: it writes the piece's song file on standard output");
        }
        parsed.verdict = CommandLineVerdict::PrintSong;
        return parsed;
    }
    if (!haveOutput) {
        return invalid("no OUTPUT given");
    }
    ExportOptions& options = parsed.options;
    options.toStandardOutput = options.output == "-";
    // The order of this chain matters: "-" has no extension to judge, a .toml name gets its own
    // advice before the general refusal, and the FLAC test relies on the container that
    // containerForName has just set. An empty OUTPUT also ends in the general refusal.
    if (options.toStandardOutput) {
        options.container = SoundContainer::Wav;
    } else if (isSongFileName(options.output)) {
        return invalid(quotedName(options.output) + " is a song file, not an OUTPUT: give it with --song, as in "
                       "wave-export --song " + printableText(options.output) + " out.wav");
    } else if (!containerForName(options.output, options.container)) {
        return invalid("cannot tell the format of " + quotedName(options.output)
                       + ": the name must end in .wav, .flac or .mid, or be - for WAV on standard output");
    } else if (options.container == SoundContainer::Flac && !FlacEncoderAvailable) {
        return invalid("FLAC is not available in this build: write a .wav");
    }
    // Reached only when every check has passed; until here the verdict keeps its default, Invalid.
    parsed.verdict = CommandLineVerdict::Export;
    return parsed;
}
