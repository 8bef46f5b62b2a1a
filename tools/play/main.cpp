// wave-play: a song file, or the piece that wave plays, heard at once
// through the default sound device, rendered a tile at a time while the
// first tiles already play, with a status line and keys on a terminal, and
// followed live as the song is edited and saved (--watch). It renders
// through the same library as wave and wave-export: what it plays are the
// words that wave-export writes, from the frame it begins at.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/memory_reserve.h"
#include "common/shown_name.h"
#include "common/tool_output.h"
#include "face/wave.h"
#include "platform/sdl/sdl_process.h"
#include "platform/standard_streams.h"
#include "play/play_loop.h"
#include "play/play_options.h"
#include "play/play_signals.h"
#include "play/playable_song.h"
#include "play/song_watch.h"
#include "play/sound_queue.h"

namespace {

// No sound device, or one that failed; no memory; a file that cannot be
// watched; a usage or version that cannot be written.
constexpr int ExitFailed = 1;
constexpr int ExitBadCommandLine = 2;
constexpr int ExitBadSong = 2;

// On the real standard error: the libraries' own stream goes nowhere once
// the process is prepared for SDL.
void say(const std::string& line)
{
    std::fprintf(noticeStream(), "%s\n", line.c_str());
}

int fail(const std::string& problem, int exitCode)
{
    say("wave-play: " + problem);
    return exitCode;
}

// The usage and the version go to standard output; a write that fails there
// (a full disk, a closed descriptor) is a failure like any other.
int show(const char* text, const char* what, bool standardOutputClosed)
{
    std::string problem;
    if (!showOnStandardOutput(text, standardOutputClosed, problem)) {
        return fail("cannot write the " + std::string(what) + ": " + problem, ExitFailed);
    }
    return 0;
}

// The render prints its progress lines on standard output; the player's
// place is the status line, and the lines would come again on every save.
void silenceProgressLines()
{
    std::fflush(stdout);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
}

int play(const PlayOptions& options)
{
    PlayableSong song;
    std::string problem;
    std::vector<std::string> warnings;
    const bool readable = readPlayableSong(options, song, problem, warnings);
    for (const std::string& warning : warnings) {
        say(warning);
    }
    if (!readable) {
        say(problem);
        return ExitBadSong;
    }
    if (options.watch && !watchSong(options.song, problem)) {
        return fail("cannot watch " + quotedName(options.song) + " for saves: " + problem, ExitFailed);
    }
    catchPlaySignals();
    if (!openSound()) {
        return fail("no sound device to play on (none answers, or the sound server does not)", ExitFailed);
    }
    const PlayOutcome outcome = runPlayLoop(options, std::move(song));
    closeSound();
    if (outcome.signalNumber != 0) {
        endBySignal(outcome.signalNumber);
    }
    return outcome.exitCode;
}

// Said without allocating: there may be no memory for a string.
int failOutOfMemory()
{
    reportOutOfMemory("wave-play", noticeStream());
    return ExitFailed;
}

} // namespace

// The whole of main is under the handler: an allocation that fails anywhere
// is reported in one line.
int main(int argc, char** argv)
try {
    // Before anything else, while the process has its one thread: the
    // standard descriptors (a closed one gets /dev/null, lest a file take its
    // number), the signals, the locale, the libraries' messages.
    const ClosedStandardStreams closed = fillClosedStandardStreams();
    prepareSdlProcess();
    if (!takeMemoryReserve()) {
        return failOutOfMemory();
    }
    const ParsedPlayCommandLine parsed = parsePlayCommandLine(argc - 1, argv + 1);
    switch (parsed.verdict) {
    case PlayVerdict::ShowHelp:
        return show(PlayUsage, "usage", closed.output);
    case PlayVerdict::ShowVersion:
        return show(PlayVersion, "version", closed.output);
    case PlayVerdict::Invalid:
        reportUsageSlip("wave-play", parsed.problem, noticeStream());
        return ExitBadCommandLine;
    case PlayVerdict::Play:
        break;
    }
    silenceProgressLines();
    return play(parsed.options);
} catch (const std::bad_alloc&) {
    return failOutOfMemory();
}
