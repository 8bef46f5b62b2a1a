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

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "face/wave.h"
#include "player/notice_text.h"

namespace {

// What the last song entry found, kept for the page to read after the call:
// the first fault, or the warnings; and the same as text, one to a line.
SongReport LastReport;
std::string SongReportText;

// The song last read, and the renders of what was last read or rendered
// (the song's, or the piece's), for the page to draw.
Song LastSong;
std::span<const TrackSpec> LastTracks;

// Of the last render: its words, its mix's peak, its WAV file's header, and
// the warning that its mix wraps.
RenderedPcm LastRender;
std::vector<unsigned char> LastWavHeader;
std::string LastWrapWarning;

// Reads the text into LastSong; false, with LastReport holding the fault,
// when the reader refuses it. LastTracks follow the song read.
bool readSong(const char* text, std::int32_t length, const char* name)
{
    const std::string_view songText(text, static_cast<std::size_t>(length < 0 ? 0 : length));
    SongReportText.clear();
    LastTracks = {};
    const bool read = parseSong(songText, name, LastSong, LastReport);
    if (!read) {
        LastSong = Song{};
    }
    for (const Diagnostic& diagnostic : LastReport.diagnostics) {
        SongReportText += locatedLine(diagnostic) + (read ? "\n" : "");
    }
    LastTracks = rendersOf(&LastSong);
    return read;
}

// Diagnostic `index` of the last report; one without a place and message
// for an index out of range.
const Diagnostic& reported(std::int32_t index)
{
    static const Diagnostic None;
    const std::vector<Diagnostic>& diagnostics = LastReport.diagnostics;
    const auto at = static_cast<std::size_t>(index);
    return index >= 0 && at < diagnostics.size() ? diagnostics[at] : None;
}

const std::int16_t* keepRender(const Song* song)
{
    LastRender = renderPcm(song);
    LastWrapWarning = wrapWarning(LastRender.peak, song);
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
    LastTracks = rendersOf(nullptr);
    return keepRender(nullptr);
}

/// Reads the song file text of `length` bytes at `text` (UTF-8, at most
/// SongFileMaxBytes), named `name` in its messages, and renders it as
/// waveRenderPcm renders the piece. Returns the words' address, or null when
/// the song cannot be used; the report (waveReportCount) then holds the one
/// fault. Once per instance, as waveRenderPcm.
EMSCRIPTEN_KEEPALIVE const std::int16_t* waveRenderSongPcm(const char* text, std::int32_t length, const char* name)
{
    if (!readSong(text, length, name)) {
        return nullptr;
    }
    return keepRender(&LastSong);
}

/// Reads the song as waveRenderSongPcm does, and renders nothing, so it
/// may be called any number of times in one instance. Returns 1 when the
/// song can be used, 0 when the reader refuses it; the report
/// (waveReportCount) says why, or holds the warnings.
EMSCRIPTEN_KEEPALIVE std::int32_t waveCheckSong(const char* text, std::int32_t length, const char* name)
{
    return readSong(text, length, name) ? 1 : 0;
}

/// What the last waveRenderSongPcm or waveCheckSong found, as the
/// command-line tools write it: its fault ("NAME:LINE:COLUMN: what is
/// wrong"), or its warnings one to a line, each ended by a line feed; empty
/// when there was nothing to say. UTF-8, zero-terminated. The report's
/// fields below say the same as data.
EMSCRIPTEN_KEEPALIVE const char* waveSongReport()
{
    return SongReportText.c_str();
}

/// Diagnostics of the last read, by waveRenderSongPcm or waveCheckSong: 1
/// for a song that the reader refuses (its fault), else its warnings, 0 or
/// more, in the order of the text.
EMSCRIPTEN_KEEPALIVE std::int32_t waveReportCount()
{
    return static_cast<std::int32_t>(LastReport.diagnostics.size());
}

/// The line of diagnostic `index` (0 to waveReportCount() - 1), from 1; 0
/// for a fault that has no place in the text.
EMSCRIPTEN_KEEPALIVE std::int32_t waveReportLine(std::int32_t index)
{
    return static_cast<std::int32_t>(reported(index).line);
}

/// The column of diagnostic `index`, from 1, one to a character (a UTF-8
/// code point); 0 for a fault that has no place.
EMSCRIPTEN_KEEPALIVE std::int32_t waveReportColumn(std::int32_t index)
{
    return static_cast<std::int32_t>(reported(index).column);
}

/// The message of diagnostic `index` alone, without "NAME:LINE:COLUMN: ":
/// one line of UTF-8, zero-terminated; a warning's begins with "warning: ".
EMSCRIPTEN_KEEPALIVE const char* waveReportMessage(std::int32_t index)
{
    return reported(index).message.c_str();
}

/// 1 when diagnostic `index` is the fault that refuses the song, 0 when it
/// is a warning.
EMSCRIPTEN_KEEPALIVE std::int32_t waveReportIsError(std::int32_t index)
{
    return reported(index).severity == Severity::Error ? 1 : 0;
}

/// The name that the song of diagnostic `index` was read under, as it was
/// given: UTF-8, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveReportFile(std::int32_t index)
{
    return reported(index).file.c_str();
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

/// Frames of the block that a render fills: 3,969,000, 180 s.
EMSCRIPTEN_KEEPALIVE std::int32_t waveBlockFrames()
{
    return SND_BUFFER_FRAMES;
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

/// The warning that the last render's mix goes beyond full scale, where its
/// words wrap around (one line of ASCII, zero-terminated, the words every
/// front end shows); empty when it does not.
EMSCRIPTEN_KEEPALIVE const char* waveWrapWarning()
{
    return LastWrapWarning.c_str();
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
