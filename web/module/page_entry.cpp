// The module's entry for the web page. The page renders in a fresh instance
// of the module for every Play: the built-in piece, or a song's text, through
// the library's own song model up to and including the PCM conversion, so
// that the same renders draw the same noise and the words are bit for bit
// those the program hands its device (or wave-export writes for the song).
// A song renders whole, or in time order, tile by tile, so that the page can
// play its first tile while the rest renders. The page then plays them
// through Web Audio and shows the notice from the program's own bytes. Its
// editor reads the song as it is typed through the same reader, without
// rendering it, in an instance of its own, which also writes the song's MIDI
// file. While a song plays, its instance tells which tokens sound at each
// unit, and which units a stretch of the text makes. Names are unmangled,
// for JavaScript.

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "face/wave.h"
#include "player/notice_text.h"
#include "token_units.h"

namespace {

// What the last song entry found, kept for the page to read after the call:
// the first fault, or the warnings; and the same as text, one to a line.
SongReport LastReport;
std::string SongReportText;

// The song last read, with the tokens of its texts; the renders of what was
// last read or rendered (the song's, or the piece's), for the page to draw,
// and their timing.
Song LastSong;
SongOrigins LastOrigins;
std::span<const TrackSpec> LastTracks;
UnitTiming LastTiming = BuiltinTiming;

// Asked for by the page, kept until it asks again: the first frame of each
// unit, the tokens that sound at some units, the last song's MIDI file.
std::vector<std::int32_t> UnitStarts;
std::vector<std::int32_t> SoundingRows;
MidiSong LastMidi;
std::string MidiProblem;
UnitSpan LastStretch;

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
    LastOrigins = SongOrigins{};
    const bool read = parseSong(songText, name, LastSong, LastReport, LastOrigins);
    if (!read) {
        LastSong = Song{};
        LastOrigins = SongOrigins{};
    }
    for (const Diagnostic& diagnostic : LastReport.diagnostics) {
        SongReportText += locatedLine(diagnostic) + (read ? "\n" : "");
    }
    LastTracks = rendersOf(&LastSong);
    LastTiming = LastSong.timing;
    return read;
}

// What is read of the piece, for its render.
void takeThePiece()
{
    LastSong = Song{};
    LastOrigins = SongOrigins{};
    LastTracks = rendersOf(nullptr);
    LastTiming = BuiltinTiming;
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

// Tells the page, from the render's worker, that the render goes on: the
// frames done so far. All the progress lines come as the render begins, as
// every track renders at once; a long song then renders for many seconds.
EM_JS(void, tellRenderGoesOn, (std::int32_t frames), {
    if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
        self.postMessage({kind : 'rendering', frames : frames});
    }
});

// The tiles between two signs that the render goes on: some 12 seconds of
// the block.
constexpr std::int32_t TilesBetweenSigns = 128;

// renderPcm, tile by tile, with a sign to the page now and then.
RenderedPcm renderTellingThePage(const Song* song)
{
    beginRender(song);
    for (std::int32_t tile = 1; renderNextTile() < SND_BUFFER_FRAMES; ++tile) {
        if (tile % TilesBetweenSigns == 0) {
            tellRenderGoesOn(renderedFrames());
        }
    }
    return {pcmWords(), renderedPeak()};
}

// The song of the render under way, or null for the piece.
const Song* Rendering = nullptr;

// The header of the WAV file of `frames` frames of the last render, as
// wave-export writes it: the song's title names the piece in the file.
void makeWavHeader(std::int32_t frames)
{
    LastWavHeader = wavHeader(frames, Rendering == nullptr ? std::string_view{} : std::string_view(Rendering->title));
}

// What the render of `Rendering` gave once its whole block is done.
void keepTheDoneRender(const RenderedPcm& rendered)
{
    LastRender = rendered;
    LastWrapWarning = wrapWarning(LastRender.peak, Rendering);
    makeWavHeader(SND_BUFFER_FRAMES);
}

const std::int16_t* keepRender(const Song* song)
{
    Rendering = song;
    keepTheDoneRender(renderTellingThePage(song));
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
    takeThePiece();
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

/// Begins the render of the piece in time order, as waveRenderPcm renders
/// it whole: prints the first progress lines, renders nothing yet. Then
/// waveRenderNextTile renders it. Once per instance, as waveRenderPcm.
EMSCRIPTEN_KEEPALIVE void waveBeginPieceRender()
{
    takeThePiece();
    Rendering = nullptr;
    beginRender(nullptr);
}

/// Reads the song as waveRenderSongPcm does and, when it can be used,
/// begins its render in time order: 1, or 0 with the fault in the report.
/// Once per instance, as waveRenderPcm.
EMSCRIPTEN_KEEPALIVE std::int32_t waveBeginSongRender(const char* text, std::int32_t length, const char* name)
{
    if (!readSong(text, length, name)) {
        return 0;
    }
    Rendering = &LastSong;
    beginRender(&LastSong);
    return 1;
}

/// Renders the next tile of the render begun: afterwards the words of the
/// frames from 0 up to the value returned (to 3,969,000) at wavePcmWords()
/// are final. Once it returns 3,969,000 the block is done, and the getters
/// of the last render (waveAudibleFrames, waveMixPeak, waveWrapWarning,
/// waveWavHeader) tell of it.
EMSCRIPTEN_KEEPALIVE std::int32_t waveRenderNextTile()
{
    const bool wasDone = LastRender.words != nullptr;
    const std::int32_t frames = renderNextTile();
    if (frames == SND_BUFFER_FRAMES && !wasDone) {
        keepTheDoneRender({pcmWords(), renderedPeak()});
    }
    return frames;
}

/// The address of the render's words: wavePcmSamples() signed 16-bit
/// little-endian words, frames interleaved left then right, final up to the
/// frame that waveRenderNextTile last returned.
EMSCRIPTEN_KEEPALIVE const std::int16_t* wavePcmWords()
{
    return pcmWords();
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

/// The units of render `index` before its end: 0 to waveUnitCount().
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackUnits(std::int32_t index)
{
    const StepString steps = LastTracks[static_cast<std::size_t>(index)].steps;
    const std::int32_t fit = unitsThatFit(LastTiming);
    std::int32_t units = 0;
    while (units < fit && steps[units] != STEP_END) {
        ++units;
    }
    return units;
}

/// The track of render `index`, counted from 1 as its [[render]] table
/// is written (1 to 1024); its voice there, from 1, is waveTrackVoice.
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackTable(std::int32_t index)
{
    return LastTracks[static_cast<std::size_t>(index)].track;
}

/// The voice of render `index` in its track, from 1 (a chord's k-th note
/// is voice k).
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackVoice(std::int32_t index)
{
    return LastTracks[static_cast<std::size_t>(index)].voice;
}

/// 1 when render `index` is heard (soundsInMix), 0 when it is muted or on a
/// channel that is skipped.
EMSCRIPTEN_KEEPALIVE std::int32_t waveTrackHeard(std::int32_t index)
{
    return soundsInMix(LastTracks[static_cast<std::size_t>(index)]) ? 1 : 0;
}

/// The units that fit in the block at the timing of what was last read or
/// rendered: 1,440 at the piece's, 1 to 3,598.
EMSCRIPTEN_KEEPALIVE std::int32_t waveUnitCount()
{
    return unitsThatFit(LastTiming);
}

/// The address of waveUnitCount() + 1 starts: the first frame of each unit
/// of what was last read or rendered, at its tempo and swing, then the
/// frame just after the last unit (0 to 3,969,000).
EMSCRIPTEN_KEEPALIVE const std::int32_t* waveUnitStarts()
{
    const std::int32_t units = unitsThatFit(LastTiming);
    UnitStarts.resize(static_cast<std::size_t>(units) + 1);
    for (std::int32_t unit = 0; unit <= units; ++unit) {
        UnitStarts[static_cast<std::size_t>(unit)] = unitStart(LastTiming, unit);
    }
    return UnitStarts.data();
}

/// Finds the tokens of the song last read that sound at its units `first`
/// to `first + count - 1` (soundingTokens), and returns how many there are;
/// waveSoundingRows() holds them. None for the piece.
EMSCRIPTEN_KEEPALIVE std::int32_t waveFindSoundingTokens(std::int32_t first, std::int32_t count)
{
    SoundingRows.clear();
    for (const SoundingToken& token : soundingTokens(LastSong, LastOrigins, first, count)) {
        SoundingRows.insert(SoundingRows.end(), {token.unit, token.track,
                                                 static_cast<std::int32_t>(token.range.begin.line),
                                                 static_cast<std::int32_t>(token.range.begin.column),
                                                 static_cast<std::int32_t>(token.range.end.line),
                                                 static_cast<std::int32_t>(token.range.end.column)});
    }
    return static_cast<std::int32_t>(SoundingRows.size() / 6);
}

/// The address of the tokens that waveFindSoundingTokens found, six 32-bit
/// integers each: the unit, the track (from 0, as written), and the place
/// of the token in the song file, its first character's line and column
/// and the line and column just after its last, all from 1.
EMSCRIPTEN_KEEPALIVE const std::int32_t* waveSoundingRows()
{
    return SoundingRows.data();
}

/// The first unit that the stretch of the song last read from line
/// `beginLine`, column `beginColumn` to line `endLine`, column `endColumn`
/// (from 1, as the reader counts) makes, the first time it plays
/// (unitsMadeWithin); the unit after its last is waveStretchEndUnit. Both 0
/// when the stretch makes none.
EMSCRIPTEN_KEEPALIVE std::int32_t waveFindStretchUnits(std::int32_t beginLine, std::int32_t beginColumn,
                                                       std::int32_t endLine, std::int32_t endColumn)
{
    const auto at = [](std::int32_t line, std::int32_t column) {
        return SourcePosition{static_cast<std::uint32_t>(std::max(line, 1)),
                              static_cast<std::uint32_t>(std::max(column, 1))};
    };
    LastStretch = unitsMadeWithin(LastOrigins, at(beginLine, beginColumn), at(endLine, endColumn));
    return LastStretch.first;
}

/// The unit after the last of the stretch that waveFindStretchUnits found.
EMSCRIPTEN_KEEPALIVE std::int32_t waveStretchEndUnit()
{
    return LastStretch.end;
}

/// Writes the MIDI file of the song last read (midiSongOf), as wave-export
/// writes it: 1 when it could, its bytes at waveMidiFile(); 0 with
/// waveMidiProblem() saying why.
EMSCRIPTEN_KEEPALIVE std::int32_t waveMakeMidiFile()
{
    LastMidi = MidiSong{};
    MidiProblem.clear();
    return midiSongOf(LastSong, LastMidi, MidiProblem) ? 1 : 0;
}

/// The address of the MIDI file's bytes; waveMidiFileBytes() of them.
EMSCRIPTEN_KEEPALIVE const unsigned char* waveMidiFile()
{
    return LastMidi.bytes.data();
}

/// The bytes of waveMidiFile().
EMSCRIPTEN_KEEPALIVE std::int32_t waveMidiFileBytes()
{
    return static_cast<std::int32_t>(LastMidi.bytes.size());
}

/// Why the last MIDI file could not be written: one line, UTF-8,
/// zero-terminated; empty when it was.
EMSCRIPTEN_KEEPALIVE const char* waveMidiProblem()
{
    return MidiProblem.c_str();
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
/// words follow: the bytes wave-export writes before them; after
/// waveMakeWavHeader, that of its frames. Its length is
/// waveWavHeaderBytes().
EMSCRIPTEN_KEEPALIVE const unsigned char* waveWavHeader()
{
    return LastWavHeader.data();
}

/// Makes waveWavHeader() that of a WAV file of the last render's first
/// `frames` frames (0 to 3,969,000), as wave-export --trim writes it for
/// the audible frames.
EMSCRIPTEN_KEEPALIVE void waveMakeWavHeader(std::int32_t frames)
{
    makeWavHeader(std::clamp(frames, 0, SND_BUFFER_FRAMES));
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
