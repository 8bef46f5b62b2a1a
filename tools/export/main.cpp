// wave-export: the piece that wave plays, or a song file on its instruments,
// as a WAV or FLAC file, or as a WAV stream on standard output. It runs the
// player's own flow up to the PCM conversion, so the same renders in the same
// order draw the same noise and the file holds exactly the words the device
// would be handed; it opens no device and shows no notice.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "driver/program_flow.h"
#include "driver/sound_buffers.h"
#include "export/audible_length.h"
#include "export/builtin_song.h"
#include "export/encoded_sound.h"
#include "export/export_options.h"
#include "export/output_file.h"
#include "export/shown_name.h"
#include "export/song_file.h"
#include "export/song_render.h"
#include "output/pcm16.h"
#include "platform/posix/standard_streams.h"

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
    }
    return dup2(STDERR_FILENO, STDOUT_FILENO) >= 0 || !keepStandardOutputForAudio;
}

// The words the device would be handed, of the song when one is given, else
// of the built-in piece: the first half of the converted mix, read in place.
const std::int16_t* renderPcm(const Song* song)
{
    if (song != nullptr) {
        renderSong(*song);
    } else {
        renderPiece();
    }
    convertToPcm16();
    return pcmWords();
}

// A stream cannot be sought in to finish the header, so its file is
// assembled in memory and then written; a file is encoded straight into
// place, without a copy of the sound.
bool writeSound(const ExportOptions& options, int audioDescriptor, const std::int16_t* words,
                std::int32_t frames, std::string& problem)
{
    if (!options.toStandardOutput) {
        if (!writeSoundFile(audioDescriptor, words, frames, options.container, problem)) {
            problem = "cannot write " + quotedName(options.output) + ": " + problem;
            return false;
        }
        return true;
    }
    std::vector<unsigned char> image;
    if (!encodeSound(words, frames, options.container, image, problem)) {
        problem = "cannot encode the sound: " + problem;
        return false;
    }
    return writeAllBytes(audioDescriptor, image.data(), image.size(), "standard output", problem);
}

// A closed standard output was given /dev/null at the start; what was to go
// there fails as the write to the closed descriptor would have.
int refuseClosedStandardOutput()
{
    return fail("cannot write standard output: " + std::string(std::strerror(EBADF)));
}

// The usage goes to standard output; a write that fails there (a full
// disk, a closed descriptor) is a failure like any other.
int showUsage(bool standardOutputClosed)
{
    const bool written = !standardOutputClosed && std::fputs(ExportUsage, stdout) != EOF && std::fflush(stdout) == 0;
    if (!written) {
        return fail("cannot write the usage: " + std::string(std::strerror(standardOutputClosed ? EBADF : errno)));
    }
    return 0;
}

// The render replaces the output's own directory entry (or, for "-", writes
// into standard output): that must not be the song's file, by whatever name
// the song is given, or the song would be lost. An output that is a link to
// the song replaces the link alone and leaves the song be.
bool outputIsTheSong(const ExportOptions& options, bool standardOutputClosed)
{
    struct stat song{};
    struct stat output{};
    if (stat(options.song.c_str(), &song) != 0) {
        return false; // the song's reader says why
    }
    if (options.toStandardOutput) {
        if (standardOutputClosed || fstat(STDOUT_FILENO, &output) != 0) {
            return false;
        }
    } else if (lstat(options.output.c_str(), &output) != 0) {
        return false;
    }
    return song.st_dev == output.st_dev && song.st_ino == output.st_ino;
}

int refuseSongAsOutput(const ExportOptions& options)
{
    const std::string output = options.toStandardOutput ? "standard output" : quotedName(options.output);
    std::fprintf(stderr, "wave-export: %s is the song file %s itself: the render would replace the song\n",
                 output.c_str(), quotedName(options.song).c_str());
    return ExitBadCommandLine;
}

int exportPiece(const ExportOptions& options, const ClosedStandardStreams& closed)
{
    // A size limit shows as a failed write, which is reported and cleaned up,
    // rather than a signal that would leave the temporary behind.
    std::signal(SIGXFSZ, SIG_IGN);

    // The whole song is read and checked before anything is created or
    // rendered, so that a fault in it leaves nothing behind.
    Song song;
    const bool fromSong = !options.song.empty();
    if (fromSong && outputIsTheSong(options, closed.output)) {
        return refuseSongAsOutput(options);
    }
    if (fromSong && !loadSongFile(options.song, song)) {
        return ExitBadSong;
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
                        "as in: wave-export - | aplay");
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

    const std::int16_t* words = renderPcm(fromSong ? &song : nullptr);
    const std::int32_t frames = options.trim ? audibleFrameCount(words, SND_BUFFER_FRAMES) : SND_BUFFER_FRAMES;
    if (!writeSound(options, audioDescriptor, words, frames, problem)) {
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

} // namespace

// The whole of main is under the handler: an allocation that fails anywhere
// is reported in one line, and the temporary file goes with it.
int main(int argc, char** argv)
try {
    // First of all: the temporary file and the copy of standard output must
    // not take the number of a closed standard descriptor, or the progress
    // lines, the audio and the file would be written into one another.
    const ClosedStandardStreams closed = fillClosedStandardStreams();
    const ParsedCommandLine parsed = parseCommandLine(argc - 1, argv + 1);
    switch (parsed.verdict) {
    case CommandLineVerdict::ShowHelp:
        return showUsage(closed.output);
    case CommandLineVerdict::PrintSong: {
        if (closed.output) {
            return refuseClosedStandardOutput();
        }
        std::string problem;
        return printBuiltinSong(problem) ? 0 : fail(problem);
    }
    case CommandLineVerdict::Invalid:
        std::fprintf(stderr, "wave-export: %s\n\n%s", parsed.problem.c_str(), ExportUsage);
        return ExitBadCommandLine;
    case CommandLineVerdict::Export:
        break;
    }
    return exportPiece(parsed.options, closed);
} catch (const std::bad_alloc&) {
    // Said without allocating: there may be no memory for a string.
    removePendingTemporary();
    std::fputs("wave-export: out of memory\n", stderr);
    return ExitWriteFailed;
}
