// The module's entry for the web page. The page renders in a fresh instance
// of the module for every Play: the built-in piece, or a song's text, through
// the library's own song model up to and including the PCM conversion, so
// that the same renders draw the same noise and the words are bit for bit
// those the program hands its device (or wave-export writes for the song).
// The page then plays them through Web Audio and shows the notice from the
// program's own bytes. Its editor reads the song as it is typed through the
// same reader, without rendering it, in an instance of its own. Names are
// unmangled, for JavaScript.

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/audible_length.h"
#include "output/wav_file.h"
#include "player/notice_text.h"
#include "song/song_file.h"
#include "song/song_render.h"
#include "song/track_schedule.h"
#include "sound/sound_constants.h"

namespace {

// What the last song entry found: the first fault, or the warnings, one to
// a line. Kept for the page to read after the call.
std::string SongReportText;

// The song last read, and the renders of what was last read or rendered
// (the song's, or the piece's), for the page to draw.
Song LastSong;
std::vector<TrackSpec> LastTracks;

// Of the last render: its words, its mix's peak, and its WAV file's header.
RenderedPcm LastRender;
std::vector<unsigned char> LastWavHeader;

// Reads the text into LastSong; false, with SongReportText set to the fault,
// when the reader refuses it. LastTracks follow the song read.
bool readSong(const char* text, std::int32_t length, const char* name)
{
    const std::string_view songText(text, static_cast<std::size_t>(length < 0 ? 0 : length));
    SongReport report;
    SongReportText.clear();
    LastSong = Song{};
    LastTracks.clear();
    if (!parseSong(songText, name, LastSong, report)) {
        SongReportText = report.problem;
        LastSong = Song{};
        return false;
    }
    for (const std::string& warning : report.warnings) {
        SongReportText += warning + "\n";
    }
    LastTracks = scheduleOf(LastSong);
    return true;
}

const std::int16_t* keepRender(const Song* song)
{
    LastRender = renderPcm(song);
    // The song's title names the piece in the file, as wave-export writes it.
    LastWavHeader = wavHeader(SND_BUFFER_FRAMES, song == nullptr ? std::string_view{} : std::string_view(song->title));
    return LastRender.words;
}

} // namespace

extern "C" {

/// Renders the piece and converts the mix to PCM; the progress lines go to
/// the module's standard output as they happen. Returns the address, in the
/// module's memory, of the first of wavePcmSamples() signed 16-bit
/// little-endian words, frames interleaved left then right. Once per
/// instance: the noise source goes on from where the last render left it.
EMSCRIPTEN_KEEPALIVE const std::int16_t* waveRenderPcm()
{
    LastSong = Song{};
    LastTracks.assign(TrackSchedule.begin(), TrackSchedule.end());
    return keepRender(nullptr);
}

/// Reads the song file text of `length` bytes at `text` (UTF-8, at most
/// SongFileMaxBytes), named `name` in its messages, and renders it as
/// waveRenderPcm renders the piece. Returns the words' address, or null when
/// the song cannot be used; waveSongReport() then holds the one line
/// "NAME:LINE:COLUMN: what is wrong". Once per instance, as waveRenderPcm.
EMSCRIPTEN_KEEPALIVE const std::int16_t* waveRenderSongPcm(const char* text, std::int32_t length, const char* name)
{
    if (!readSong(text, length, name)) {
        return nullptr;
    }
    return keepRender(&LastSong);
}

/// Reads the song as waveRenderSongPcm does, and renders nothing, so it
/// may be called any number of times in one instance. Returns 1 when the
/// song can be used, 0 when the reader refuses it; waveSongReport() says
/// why, or holds the warnings.
EMSCRIPTEN_KEEPALIVE std::int32_t waveCheckSong(const char* text, std::int32_t length, const char* name)
{
    return readSong(text, length, name) ? 1 : 0;
}

/// What the last waveRenderSongPcm or waveCheckSong found: its fault, or
/// its warnings one to a line; empty when there was nothing to say. UTF-8,
/// zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveSongReport()
{
    return SongReportText.c_str();
}

/// The title of the song last read (UTF-8, zero-terminated); empty for
/// none, after a refused song, and for the piece.
EMSCRIPTEN_KEEPALIVE const char* waveSongTitle()
{
    return LastSong.title.c_str();
}

/// Renders of what was last read or rendered, in render order: the song's,
/// or the piece's seven; 0 after a song that the reader refused.
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackCount()
{
    return static_cast<std::int32_t>(LastTracks.size());
}

/// The channel of render `index` (0 to waveTrackCount() - 1).
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackChannel(std::int32_t index)
{
    return LastTracks[static_cast<std::size_t>(index)].channel;
}

/// The address of the step codes of render `index`, one byte a unit
/// (STEP_HOLD, STEP_REST or a note number), waveTrackUnits(index) of them.
EMSCRIPTEN_KEEPALIVE const StepCode* waveTrackSteps(std::int32_t index)
{
    return LastTracks[static_cast<std::size_t>(index)].steps;
}

/// The units of render `index` before its end: 0 to SND_UNIT_NUM.
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackUnits(std::int32_t index)
{
    const StepString steps = LastTracks[static_cast<std::size_t>(index)].steps;
    std::int32_t units = 0;
    while (units < SND_UNIT_NUM && steps[units] != STEP_END) {
        ++units;
    }
    return units;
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

/// Frames of the last render up to and including its last one that is not
/// silent: 0 to 3,969,000. What follows them is silence.
EMSCRIPTEN_KEEPALIVE std::int32_t waveAudibleFrames()
{
    return LastRender.words == nullptr ? 0 : audibleFrameCount(LastRender.words, SND_BUFFER_FRAMES);
}

/// The largest magnitude of a sample of the last render's mix, before its
/// conversion; full scale is 1.
EMSCRIPTEN_KEEPALIVE double waveMixPeak()
{
    return LastRender.peak.magnitude;
}

/// The frame of that sample: 0 to 3,968,999.
EMSCRIPTEN_KEEPALIVE std::int32_t waveMixPeakFrame()
{
    return LastRender.peak.frame;
}

/// The header of the WAV file of the last render's whole block, which its
/// words follow: the bytes wave-export writes before them. Its length is
/// waveWavHeaderBytes().
EMSCRIPTEN_KEEPALIVE const unsigned char* waveWavHeader()
{
    return LastWavHeader.data();
}

/// The bytes of waveWavHeader().
EMSCRIPTEN_KEEPALIVE std::int32_t waveWavHeaderBytes()
{
    return static_cast<std::int32_t>(LastWavHeader.size());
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
