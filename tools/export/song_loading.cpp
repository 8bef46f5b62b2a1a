#include "export/song_loading.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export/descriptor_io.h"
#include "platform/system_files.h"
#include "song/builtin_song.h"
#include "song/source_text.h"

bool readSongFile(const std::string& path, Song& song, SongReport& report)
{
    song = Song{};
    report = SongReport{};
    const int descriptor = openToRead(path.c_str());
    if (descriptor < 0) {
        report.problem = locatedMessage(path, {1, 1}, std::string("cannot read the song: ") + std::strerror(errno));
        return false;
    }
    // One byte more than the reader takes tells a file at the limit from a
    // longer one, which it refuses.
    std::string text(SongFileMaxBytes + 1, '\0');
    int error = 0;
    const std::size_t size = readBytes(descriptor, text.data(), text.size(), error);
    close(descriptor);
    if (error != 0) {
        report.problem = locatedMessage(path, positionInRawText(std::string_view(text).substr(0, size), size),
                                 std::string("cannot read the song: ") + std::strerror(error));
        return false;
    }
    text.resize(size);
    return parseSong(text, path, song, report);
}

bool loadSongFile(const std::string& path, Song& song)
{
    SongReport report;
    const bool read = readSongFile(path, song, report);
    if (!read) {
        std::fprintf(stderr, "%s\n", report.problem.c_str());
    }
    for (const std::string& warning : report.warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
    return read;
}

void builtinPieceAsSong(Song& song)
{
    SongReport report;
    parseSong(builtinSongText(), "the built-in piece", song, report);
    song.title.clear();
}
