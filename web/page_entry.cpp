// The module's entry for the web page. The page renders in a fresh instance
// of the module for every Play: the built-in piece, or a song's text, through
// the library's own song model up to and including the PCM conversion, so
// that the same renders draw the same noise and the words are bit for bit
// those the program hands its device (or wave-export writes for the song).
// The page then plays them through Web Audio and shows the notice from the
// program's own bytes. Names are unmangled, for JavaScript.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "player/notice_text.h"
#include "song/song_file.h"
#include "song/song_render.h"
#include "sound/sound_constants.h"

namespace {

// What the last song entry found: the first fault, or the warnings, one to
// a line. Kept for the page to read after the call.
std::string SongReportText;

} // namespace

extern "C" {

/// Renders the piece and converts the mix to PCM; the progress lines go to
/// the module's standard output as they happen. Returns the address, in the
/// module's memory, of the first of wavePcmSamples() signed 16-bit
/// little-endian words, frames interleaved left then right. Once per
/// instance: the noise source goes on from where the last render left it.
EMSCRIPTEN_KEEPALIVE const std::int16_t* waveRenderPcm()
{
    return renderPcm(nullptr).words;
}

/// Reads the song file text of `length` bytes at `text` (UTF-8, at most
/// SongFileMaxBytes), named `name` in its messages, and renders it as
/// waveRenderPcm renders the piece. Returns the words' address, or null when
/// the song cannot be used; waveSongReport() then holds the one line
/// "NAME:LINE:COLUMN: what is wrong". Once per instance, as waveRenderPcm.
EMSCRIPTEN_KEEPALIVE const std::int16_t* waveRenderSongPcm(const char* text, std::int32_t length, const char* name)
{
    Song song;
    SongReport report;
    const std::string_view songText(text, static_cast<std::size_t>(length < 0 ? 0 : length));
    SongReportText.clear();
    if (!parseSong(songText, name, song, report)) {
        SongReportText = report.problem;
        return nullptr;
    }
    for (const std::string& warning : report.warnings) {
        SongReportText += warning + "\n";
    }
    return renderPcm(&song).words;
}

/// What the last waveRenderSongPcm found: its fault, or its warnings one to
/// a line; empty when there was nothing to say. UTF-8, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveSongReport()
{
    return SongReportText.c_str();
}

/// Words that waveRenderPcm() gives: 7,938,000.
EMSCRIPTEN_KEEPALIVE std::int32_t wavePcmSamples()
{
    return SND_BUFFER_SAMPLES;
}

/// Interleaved channels per frame: 2.
EMSCRIPTEN_KEEPALIVE std::int32_t wavePcmChannels()
{
    return SND_CHANNELS;
}

/// Frames per second of the words: 22,050.
EMSCRIPTEN_KEEPALIVE std::int32_t wavePcmFrameRate()
{
    return SND_SAMPLE_RATE;
}

/// The notice's caption: ASCII, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveNoticeCaption()
{
    return NoticeCaption;
}

/// The notice's text: code page 932 bytes, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveNoticeText()
{
    return NoticeText;
}

} // extern "C"
