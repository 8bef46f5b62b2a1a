/*
 * Reads a song file whole and hands its text to parseSong, so that a failed read and a faulty song
 * both come back as diagnostics in the one report, which loadSongFile prints.
 */
#include "export/song_loading.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/descriptor_io.h"
#include "face/wave.h"
#include "platform/system_files.h"

bool readSongFile(const std::string& path, Song& song, SongReport& report)
{
    // Both results start afresh, so nothing of an earlier song or report is left when the opening
    // fails.
    song = Song{};
    report = SongReport{};
    const int descriptor = openToRead(path.c_str());
    if (descriptor < 0) {
        report.diagnostics = {diagnosticAt(path, {1, 1}, std::string("cannot read the song: ") + std::strerror(errno))};
        return false;
    }
    // One byte more than the reader takes tells a file at the limit from a
    // longer one, which it refuses.
    std::string text(SongFileMaxBytes + 1, '\0');
    int error = 0;
    const std::size_t size = readBytes(descriptor, text.data(), text.size(), error);
    close(descriptor);
    if (error != 0) {
        // The bytes that came before the failure give the place: the diagnostic points to where
        // the reading stopped.
        report.diagnostics = {diagnosticAt(path, positionInRawText(std::string_view(text).substr(0, size), size),
                                           std::string("cannot read the song: ") + std::strerror(error))};
        return false;
    }
    text.resize(size);
    return parseSong(text, path, song, report);
}

bool loadSongFile(const std::string& path, Song& song)
{
    SongReport report;
    const bool read = readSongFile(path, song, report);
    for (const Diagnostic& diagnostic : report.diagnostics) {
        std::fprintf(stderr, "%s\n", locatedLine(diagnostic).c_str());
    }
    return read;
}
