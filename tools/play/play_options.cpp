/*
 * Turns the arguments into a single result: a verdict, with either the options filled in or one
 * line saying what is wrong. One pass from left to right does the work. Each branch stores what it
 * read or returns at once, so the first fault, help or version request met decides the outcome.
 * Moments and ranges are only read here, not yet turned into frames, and their text is kept beside
 * them so that later messages can quote it.
 */
#include "play/play_options.h"

#include "common/shown_name.h"
#include "common/track_choice.h"
#include "face/wave.h"
#include "wave_version.h"

const char PlayUsage[] =
    "usage: wave-play [--from TIME] [--loop FROM-TO] [--solo N] [--mute N] [--watch] [SONG]\n"
    "\n"
    "Plays the song file SONG (TOML), or without one the piece that wave plays,\n"
    "through the default sound device, from its start up to its last sound.\n"
    "On a terminal a status line shows where it is: space pauses and resumes,\n"
    "the left and right arrows go back and on by a bar, q ends.\n"
    "\n"
    "  --from TIME     begin at TIME: 90s or 12.5s (seconds), 1:30 (minutes and\n"
    "                  seconds) or b17 (bar 17, a bar being 16 units)\n"
    "  --loop FROM-TO  repeat from FROM to TO without a gap: b5-b8 (bars 5 to 8,\n"
    "                  the last one whole), 0:10-0:20\n"
    "  --solo N        hear track N alone (tracks count from 1 as written); repeatable\n"
    "  --mute N        leave track N out of the mix, its noise drawn as if it played;\n"
    "                  repeatable\n"
    "  --watch         read SONG again whenever it is saved and play on from the same\n"
    "                  place; a save that does not read is told, and the old song\n"
    "                  plays on\n"
    "  -h, --help      show this text\n"
    "  --version       show the version\n";

const char PlayVersion[] = "wave-play " WAVE_VERSION "\n";

namespace {

// The verdict is left at its default, Invalid. Options gathered so far are dropped, as the result
// is a fresh one.
ParsedPlayCommandLine invalid(std::string problem)
{
    ParsedPlayCommandLine parsed;
    parsed.problem = std::move(problem);
    return parsed;
}

// The value after an option, or null when there is none.
const char* valueAfter(int& i, int argc, const char* const* argv)
{
    // An empty argument counts as a missing value and leaves i where it is. A value that begins
    // with '-' is not refused here: in `--from --watch`, the text --watch is handed on as the
    // moment to read.
    if (i + 1 == argc || argv[i + 1][0] == '\0') {
        return nullptr;
    }
    // i is the caller's loop index, so moving it here keeps the loop from meeting the value again
    // as a song or an option.
    return argv[++i];
}

// A range with a bare number in it is asked what the number is.
std::string rangeProblem(const std::string& range)
{
    // Each end is read alone, so that the message can name the one at fault. With b5- the second
    // end is empty and is passed over, so the general message below is given, as it is when both
    // ends read well alone but not as a range.
    const std::size_t dash = range.find('-');
    TimePoint point;
    if (dash != std::string::npos) {
        for (const std::string& end : {range.substr(0, dash), range.substr(dash + 1)}) {
            if (!end.empty() && !readTimePoint(end, point)) {
                return timeProblem("--loop", end);
            }
        }
    }
    return "--loop " + printableText(range) + ": a range is FROM-TO, as in b5-b8 or 0:10-0:20";
}

} // namespace

ParsedPlayCommandLine parsePlayCommandLine(int argc, const char* const* argv)
{
    ParsedPlayCommandLine parsed;
    PlayOptions& options = parsed.options;
    bool haveSong = false;
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        const std::string argument = argv[i];
        // A lone "-" is shorter than two characters and so is taken as the song's name, as is
        // whatever follows "--", even a second "--".
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (haveSong) {
                return invalid("only one SONG may be given, not also " + quotedName(argument));
            }
            options.song = argument;
            haveSong = true;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            // Returns before the rest is read: a fault after --help goes untold, while one before
            // it has already been returned.
            parsed.verdict = PlayVerdict::ShowHelp;
            return parsed;
        } else if (argument == "--version") {
            parsed.verdict = PlayVerdict::ShowVersion;
            return parsed;
        } else if (argument == "--watch") {
            options.watch = true;
        } else if (argument == "--from") {
            const char* value = valueAfter(i, argc, argv);
            TimePoint from;
            if (value == nullptr) {
                return invalid("--from needs a moment, as in --from 1:30, --from 90s or --from b17");
            }
            if (!readTimePoint(value, from)) {
                return invalid(timeProblem("--from", value));
            }
            // The moment and its text are set together, so when --from is given twice the last one
            // stands and messages quote the right text.
            options.from = from;
            options.fromText = value;
        } else if (argument == "--loop") {
            const char* value = valueAfter(i, argc, argv);
            TimeRange loop;
            if (value == nullptr) {
                return invalid("--loop needs a range FROM-TO, as in --loop b5-b8 or --loop 0:10-0:20");
            }
            if (!readTimeRange(value, loop)) {
                return invalid(rangeProblem(value));
            }
            options.loop = loop;
            options.loopText = value;
        } else if (argument == "--solo" || argument == "--mute") {
            std::int32_t track = 0;
            // The test for a next argument must come first, as it guards the read of argv[i + 1].
            // The index moves on only once the number has been read.
            if (i + 1 == argc || !readTrackNumber(argv[i + 1], track)) {
                return invalid(trackNumberNeeded(argument));
            }
            ++i;
            (argument == "--solo" ? options.solo : options.mute).push_back(track);
        } else {
            return invalid("unknown option " + quotedName(argument));
        }
    }
    // This has to wait until the loop is done, because SONG may come after --watch.
    if (options.watch && !haveSong) {
        return invalid("--watch needs a SONG file to watch");
    }
    parsed.verdict = PlayVerdict::Play;
    return parsed;
}
