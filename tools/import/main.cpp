// wave-import: a Standard MIDI File as a song file for wave-export, which a
// person can read and change. The file is read whole and turned into the
// song's text before anything is written; what the reading had to move or
// leave out is told on standard error, a line each.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "common/file_reading.h"
#include "common/memory_reserve.h"
#include "common/output_file.h"
#include "common/shown_name.h"
#include "common/tool_output.h"
#include "face/wave.h"
#include "import/import_options.h"
#include "platform/standard_streams.h"
#include "platform/system_files.h"

namespace {

constexpr int ExitWriteFailed = 1;
constexpr int ExitBadCommandLine = 2;
constexpr int ExitBadInput = 2;

int fail(const std::string& problem)
{
    std::fprintf(stderr, "wave-import: %s\n", problem.c_str());
    return ExitWriteFailed;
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

// "IN.mid: byte N: message", or without the byte for the whole file.
void tell(const std::string& input, const MidiReport& report)
{
    const std::string place = report.offset == NoByteOffset ? "" : "byte " + std::to_string(report.offset) + ": ";
    std::fprintf(stderr, "%s: %s%s\n", printableText(input).c_str(), place.c_str(), report.message.c_str());
}


bool readSong(const ImportOptions& options, std::string& text)
{
    std::string bytes;
    int error = 0;
    if (!readFileUpTo(options.input, MidiFileMaxBytes, bytes, error)) {
        std::fprintf(stderr, "wave-import: cannot read %s: %s\n", quotedName(options.input).c_str(),
                     std::strerror(error));
        return false;
    }
    const std::span<const unsigned char> file(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    MidiSongText song;
    MidiReport fault;
    if (!midiFileAsSongText(file, printableText(options.input), song, fault)) {
        tell(options.input, fault);
        return false;
    }
    for (const MidiReport& warning : song.warnings) {
        tell(options.input, warning);
    }
    text = std::move(song.text);
    return true;
}

int writeSong(const ImportOptions& options, const std::string& text, bool standardOutputClosed)
{
    std::string problem;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (options.toStandardOutput) {
        if (standardOutputClosed) {
            return fail("cannot write standard output: " + std::string(std::strerror(EBADF)));
        }
        return writeAllBytes(STDOUT_FILENO, bytes, text.size(), "standard output", problem) ? 0 : fail(problem);
    }
    PendingOutput file;
    if (!beginOutput(options.output, file, problem)) {
        return fail(problem);
    }
    if (!writeAllBytes(file.descriptor, bytes, text.size(), quotedName(options.output), problem)) {
        abandonOutput(file);
        return fail(problem);
    }
    return finishOutput(file, problem) ? 0 : fail(problem);
}

int import(const ImportOptions& options, const ClosedStandardStreams& closed)
{
    failWritesPastTheSizeLimit();
    // The song replaces the output's directory entry, or goes into standard
    // output: neither may be the MIDI file itself, by whatever name.
    if (outputIsTheInput(options.input, options.output, options.toStandardOutput, closed.output)) {
        const std::string output = options.toStandardOutput ? "standard output" : quotedName(options.output);
        std::fprintf(stderr, "wave-import: %s is the MIDI file %s itself: the song would replace it\n",
                     output.c_str(), quotedName(options.input).c_str());
        return ExitBadCommandLine;
    }
    std::string text;
    if (!readSong(options, text)) {
        return ExitBadInput;
    }
    return writeSong(options, text, closed.output);
}

// Said without allocating: there may be no memory for a string.
int failOutOfMemory()
{
    reportOutOfMemory("wave-import");
    return ExitWriteFailed;
}

} // namespace

// The whole of main is under the handler: an allocation that fails anywhere
// is reported in one line, and the temporary file goes with it.
int main(int argc, char** argv)
try {
    // The temporary file must not take the number of a closed standard
    // descriptor, or the song and the messages would be written into it.
    const ClosedStandardStreams closed = fillClosedStandardStreams();
    if (!takeMemoryReserve()) {
        return failOutOfMemory();
    }
    const ParsedImportLine parsed = parseImportLine(argc - 1, argv + 1);
    switch (parsed.verdict) {
    case ImportVerdict::ShowHelp:
        return show(ImportUsage, "usage", closed.output);
    case ImportVerdict::ShowVersion:
        return show(ImportVersion, "version", closed.output);
    case ImportVerdict::Invalid:
        reportUsageSlip("wave-import", parsed.problem);
        return ExitBadCommandLine;
    case ImportVerdict::Import:
        break;
    }
    return import(parsed.options, closed);
} catch (const std::bad_alloc&) {
    return failOutOfMemory();
}
