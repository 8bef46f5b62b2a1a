/*
 * Fills a Song through parseSong, from a file or from the built-in text; loadSongFile is
 * readSongFile plus printing.
 */
#include "common/song_loading.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/file_reading.h"
#include "face/wave.h"
#include "platform/system_files.h"

bool readSongFile(const std::string& path, Song& song, SongReport& report)
{
    song = Song{};
    report = SongReport{};
    std::string text;
    int error = 0;
    // A file over the limit still reads as a success, one byte too long, so its length is left to
    // parseSong.
    if (!readFileUpTo(path, SongFileMaxBytes, text, error)) {
        // A read that breaks off midway is reported where the text ends, one that gave nothing at
        // 1, 1.
        const SourcePosition where = text.empty() ? SourcePosition{1, 1} : positionInRawText(text, text.size());
        report.diagnostics = {diagnosticAt(path, where, std::string("cannot read the song: ") + std::strerror(error))};
        return false;
    }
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

void builtinPieceAsSong(Song& song)
{
    SongReport report;
    parseSong(builtinSongText(), "the built-in piece", song, report);
    song.title.clear();
}
