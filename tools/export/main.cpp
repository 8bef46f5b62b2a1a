// wave-export: the piece that wave plays, or a song file on its instruments,
// as a WAV or FLAC file, or as a WAV stream on standard output. It renders
// through the same song model as the player, up to the PCM conversion, so
// the same renders in the same order draw the same noise and the file holds
// exactly the words the device would be handed; it opens no device and shows
// no notice.

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/memory_reserve.h"
#include "common/output_file.h"
#include "common/shown_name.h"
#include "common/song_loading.h"
#include "common/tool_output.h"
#include "common/track_choice.h"
#include "export/encoded_sound.h"
#include "export/export_options.h"
#include "export/flac_title.h"
#include "face/wave.h"
#include "platform/standard_streams.h"
#include "platform/system_files.h"
#include "terminal/work_progress.h"

namespace {

constexpr int ExitWriteFailed = 1;
constexpr int ExitBadCommandLine = 2;
constexpr int ExitBadSong = 2;

int fail(const std::string& problem)
{
    std::fprintf(stderr, "wave-export: %s\n", problem.c_str());
    return ExitWriteFailed;
}

// The renderer prints its progress on standard output, which is where the
// audio goes for "-". From here on the progress goes to standard error and
// the audio, when it is streamed, to a copy of the real standard output.
bool sendProgressToStandardError(bool keepStandardOutputForAudio, int& audioDescriptor)
{
    if (keepStandardOutputForAudio) {
        audioDescriptor = dup(STDOUT_FILENO);
        if (audioDescriptor < 0) {
            return false;
        }
        writeBytesAsTheyAre(audioDescriptor);
    }
    return dup2(STDERR_FILENO, STDOUT_FILENO) >= 0 || !keepStandardOutputForAudio;
}

// The render tile by tile, a bar of its progress on standard error while
// that is a terminal and the render takes long (a song of many chords may
// take half a minute).
RenderedPcm renderShowingProgress(const Song* song)
{
    beginRender(song);
    beginProgress(stderr, ProgressClock::now());
    for (std::int32_t done = 0; done < SND_BUFFER_FRAMES;) {
        done = renderNextTile();
        showProgress(static_cast<double>(done) / SND_BUFFER_FRAMES, ProgressClock::now());
    }
    endProgress();
    return {pcmWords(), renderedPeak()};
}

// When the mix goes beyond full scale, where its 16-bit words wrap around, a
// warning says how far and where, which tracks make it, and by how much to
// lower the gains.
void warnOfWrapping(const Song& song, const MixPeak& peak)
{
    const std::string warning = wrapWarning(peak, &song);
    if (!warning.empty()) {
        std::fprintf(stderr, "wave-export: %s\n", warning.c_str());
    }
}

// A FLAC's comment cannot hold every character that a title may: what is
// written in their place is said.
void warnOfTitleReplacements(const ExportOptions& options, const std::string& title)
{
    const std::int32_t replaced = options.container == SoundContainer::Flac ? flacTitleOf(title).replaced : 0;
    if (replaced > 0) {
        std::fprintf(stderr,
                     "wave-export: warning: the title holds U+FFFE or U+FFFF, which a FLAC comment cannot hold: "
                     "%d character%s written as U+FFFD\n",
                     static_cast<int>(replaced), replaced == 1 ? "" : "s");
    }
}

// The piece as a song file, on standard output.
bool printBuiltinSong(std::string& problem)
{
    const std::string text = builtinSongText();
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        problem = "cannot write standard output: " + std::string(std::strerror(errno));
        return false;
    }
    return true;
}

// A file is encoded straight into place, without a copy of the sound; a
// stream is always a WAV, whose header carries the true length from the
// start.
bool writeSound(const ExportOptions& options, int audioDescriptor, const std::int16_t* words,
                std::int32_t frames, const std::string& title, std::string& problem)
{
    if (!writeSoundFile(audioDescriptor, words, frames, options.container, title, problem)) {
        problem = (options.toStandardOutput ? "cannot write standard output: "
                                            : "cannot write " + quotedName(options.output) + ": ")
                  + problem;
        return false;
    }
    return true;
}

// A closed standard output was given /dev/null at the start; what was to go
// there fails as the write to the closed descriptor would have.
int refuseClosedStandardOutput()
{
    return fail("cannot write standard output: " + std::string(std::strerror(EBADF)));
}

// The usage and the version go to standard output; a write that fails there
// (a full disk, a closed descriptor) is a failure like any other.
int show(const char* text, const char* what, bool standardOutputClosed)
{
    std::string problem;
    return showOnStandardOutput(text, standardOutputClosed, problem)
               ? 0
               : fail("cannot write the " + std::string(what) + ": " + problem);
}


int refuseSongAsOutput(const ExportOptions& options)
{
    const std::string output = options.toStandardOutput ? "standard output" : quotedName(options.output);
    std::fprintf(stderr, "wave-export: %s is the song file %s itself: the render would replace the song\n",
                 output.c_str(), quotedName(options.song).c_str());
    return ExitBadCommandLine;
}

// Every track that --solo and --mute name must be one of the song's.
bool checkTrackNumbers(const ExportOptions& options, const Song& song)
{
    const std::string problem = missingTrackProblem(song, options.solo, options.mute);
    if (!problem.empty()) {
        std::fprintf(stderr, "wave-export: %s\n", problem.c_str());
        return false;
    }
    return true;
}

// What a MIDI file cannot hold is said, a line for each track it is in.
void warnOfNotesLeftOut(const MidiSong& midi)
{
    const std::vector<std::int32_t>& tracks = midi.tracksOfNotesLeftOut;
    for (std::size_t first = 0; first < tracks.size();) {
        std::size_t end = first;
        while (end < tracks.size() && tracks[end] == tracks[first]) {
            ++end;
        }
        std::fprintf(stderr,
                     "wave-export: warning: track %d has %zu note%s above n127, which MIDI cannot hold: left out, "
                     "each ends the note before it\n",
                     static_cast<int>(tracks[first]), end - first, end - first == 1 ? "" : "s");
        first = end;
    }
}

// The notes alone, without a render: the file is built whole, then written.
int exportMidi(const ExportOptions& options, const Song& song)
{
    MidiSong midi;
    std::string problem;
    if (!midiSongOf(song, midi, problem)) {
        std::fprintf(stderr, "wave-export: %s\n", problem.c_str());
        return ExitBadSong;
    }
    warnOfNotesLeftOut(midi);
    PendingOutput file;
    if (!beginOutput(options.output, file, problem)) {
        return fail(problem);
    }
    if (!writeAllBytes(file.descriptor, midi.bytes.data(), midi.bytes.size(), quotedName(options.output), problem)) {
        abandonOutput(file);
        return fail(problem);
    }
    return finishOutput(file, problem) ? 0 : fail(problem);
}

int exportPiece(const ExportOptions& options, const ClosedStandardStreams& closed)
{
    // A size limit shows as a failed write, which is reported and cleaned up,
    // rather than a signal that would leave the temporary behind.
    failWritesPastTheSizeLimit();

    // The whole song is read and checked before anything is created or
    // rendered, so that a fault in it leaves nothing behind.
    Song song;
    const bool fromSong = !options.song.empty();
    // The render replaces the output's own directory entry (or, for "-",
    // writes into standard output): that must not be the song's file, or the
    // song would be lost.
    if (fromSong && outputIsTheInput(options.song, options.output, options.toStandardOutput, closed.output)) {
        return refuseSongAsOutput(options);
    }
    if (fromSong && !loadSongFile(options.song, song)) {
        return ExitBadSong;
    }
    const bool asSong =
        fromSong || !options.solo.empty() || !options.mute.empty() || options.container == SoundContainer::Midi;
    if (!fromSong && asSong) {
        builtinPieceAsSong(song);
    }
    if (!checkTrackNumbers(options, song)) {
        return ExitBadCommandLine;
    }
    silenceTracks(song, options.solo, options.mute);
    if (options.container == SoundContainer::Midi) {
        return exportMidi(options, song);
    }

    PendingOutput file;
    int audioDescriptor = -1;
    std::string problem;
    if (options.toStandardOutput) {
        if (closed.output) {
            return refuseClosedStandardOutput();
        }
        if (isatty(STDOUT_FILENO)) {
            return fail("standard output is a terminal; send it to a player or a file, "
                        "as in: wave-export --trim - | aplay");
        }
    } else if (!beginOutput(options.output, file, problem)) {
        return fail(problem);
    } else {
        audioDescriptor = file.descriptor;
    }
    if (!sendProgressToStandardError(options.toStandardOutput, audioDescriptor)) {
        abandonOutput(file);
        return fail("cannot keep the progress lines apart from the audio: "
                    + std::string(std::strerror(errno)));
    }

    const RenderedPcm rendered = renderShowingProgress(asSong ? &song : nullptr);
    if (fromSong) {
        warnOfWrapping(song, rendered.peak);
        warnOfTitleReplacements(options, song.title);
    }
    const std::int32_t frames =
        options.trim ? audibleFrameCount(rendered.words, SND_BUFFER_FRAMES) : SND_BUFFER_FRAMES;
    if (!writeSound(options, audioDescriptor, rendered.words, frames, song.title, problem)) {
        abandonOutput(file);
        return fail(problem);
    }
    if (options.toStandardOutput) {
        if (close(audioDescriptor) != 0) {
            return fail("cannot write standard output: " + std::string(std::strerror(errno)));
        }
        return 0;
    }
    return finishOutput(file, problem) ? 0 : fail(problem);
}

// Said without allocating: there may be no memory for a string.
int failOutOfMemory()
{
    reportOutOfMemory("wave-export");
    return ExitWriteFailed;
}

} // namespace

// The whole of main is under the handler: an allocation that fails anywhere
// is reported in one line, and the temporary file goes with it.
int main(int argc, char** argv)
try {
    // First of all: the temporary file and the copy of standard output must
    // not take the number of a closed standard descriptor, or the progress
    // lines, the audio and the file would be written into one another.
    const ClosedStandardStreams closed = fillClosedStandardStreams();
    if (!takeMemoryReserve()) {
        return failOutOfMemory();
    }
    const ParsedCommandLine parsed = parseCommandLine(argc - 1, argv + 1);
    switch (parsed.verdict) {
    case CommandLineVerdict::ShowHelp:
        return show(ExportUsage, "usage", closed.output);
    case CommandLineVerdict::ShowVersion:
        return show(ExportVersion, "version", closed.output);
    case CommandLineVerdict::PrintSong: {
        if (closed.output) {
            return refuseClosedStandardOutput();
        }
        std::string problem;
        return printBuiltinSong(problem) ? 0 : fail(problem);
    }
    case CommandLineVerdict::Invalid:
        reportUsageSlip("wave-export", parsed.problem);
        return ExitBadCommandLine;
    case CommandLineVerdict::Export:
        break;
    }
    return exportPiece(parsed.options, closed);
} catch (const std::bad_alloc&) {
    return failOutOfMemory();
}
