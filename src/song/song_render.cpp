#include "song/song_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/tile_chain.h"
#include "output/pcm16.h"
#include "sound/large_pages.h"
#include "sound/mix_track.h"
#include "sound/sound_buffers.h"
#include "synth/noise_draws.h"
#include "synth/note_timeline.h"
#include "synth/random_source.h"
#include "synth/track_renderer.h"
#include "synth/track_voice.h"

namespace {

void takeBackTimelineStore(bool voicesGoOn);

// The first progress line of every render, flushed so that it shows while
// rendering, also through a pipe.
void printUnitCountLine()
{
    std::printf("SND_UNIT_NUM = %d\n", static_cast<int>(SND_UNIT_NUM));
    std::fflush(stdout);
}

// One row of the render track by track: a muted row only moves the noise
// source on by what its render would draw. `announce`: print the row's
// progress line as it renders, where none was printed before.
void renderScheduleRow(const TrackSpec& row, const UnitTiming& timing, bool announce)
{
    if (row.muted) {
        skipTrackNoise(row.channel, row.steps, timing);
    } else if (announce) {
        renderTrack(row, timing);
    } else {
        renderTrackQuietly(row, timing);
    }
}

} // namespace

bool soundsInMix(const TrackSpec& render)
{
    return !render.muted && render.channel <= HighestRenderedChannel;
}

void renderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing)
{
    takeBackTimelineStore(false);
    clearSound();
    printUnitCountLine();
    for (const TrackSpec& track : schedule) {
        renderScheduleRow(track, timing, true);
    }
}

MixPeak renderSong(const Song& song)
{
    renderSchedule(song.renders, song.timing);
    return mixPeak();
}

bool KeepWholeMix = false;

namespace {

// The render in time order. Each track that sounds keeps its voice, its
// chain and its place in the noise source from one tile to the next, and
// its own frames of the tile; its echoes' rings and its frames lie in
// TrackBuffer, which the render has no other use for. The tile's mix is
// formed in TileMix, track after track in schedule order, each sample
// rounded after every track as in the whole mix, then converted to the
// tile's words.

struct TiledTrack {
    std::int32_t row; ///< in the schedule, from 0
    float mixGain;
    TrackVoice voice;
    TileChain chain;
    std::uint32_t noise; ///< the noise source as this track's next draw finds it
    float* frames;       ///< its frames of the tile, after one frame for the filters
    bool sounds;         ///< its frames of the tile may be other than +0.0
    bool over;           ///< its sound has ended for good
};

constexpr std::int32_t TileFrames = RenderTileFrames;
constexpr std::int32_t TrackTileSamples = 2 * (TileFrames + 1);

TiledTrack Tracks[SongMostRenders];
std::int32_t TrackCount = 0;
std::int32_t RowCount = 0;
// Whether the render goes track by track, the old way: for a schedule
// whose tracks do not all fit in TrackBuffer. It renders one row at each
// renderNextTile, so that a consumer (a player that answers its keys
// between tiles) is never held for more than a track, and hands out the
// words once the last row is done.
bool RenderedWhole = false;
std::span<const TrackSpec> WholeRows;
UnitTiming WholeTiming = BuiltinTiming;
std::size_t WholeRowsDone = 0;

alignas(64) float TileMix[2 * TileFrames];

std::int32_t RenderedFrames = SND_BUFFER_FRAMES;
// The samples of MixBuffer that may still hold the words of a render
// before: a render to the words does not clear them first, but writes
// every tile's words there, zero where the tile is silent, and at its end
// clears what is left past its last tile.
SampleSpan StaleWords = NoSamples;
MixPeak RenderPeak;
// By row: what each added to the mix at the loudest sample so far.
double PeakShares[SongMostRenders];

// The samples of TrackBuffer that a track takes.
std::int32_t trackSamples(std::int32_t channel)
{
    return tileChainRingSamples(channel) + TrackTileSamples;
}

// The noise source stands where this row's render begins to draw; it is
// moved on past what the row draws.
void addRow(const TrackSpec& row, const UnitTiming& timing, std::int32_t& pool)
{
    const std::uint32_t noise = randomState;
    randomSkip(noiseDrawsOf(row.channel, row.steps, timing));
    const std::int32_t index = RowCount++;
    PeakShares[index] = 0.0;
    if (!soundsInMix(row)) {
        return;
    }
    printRenderTrackLine(row.channel);
    TiledTrack& track = Tracks[TrackCount++];
    track.row = index;
    track.mixGain = row.mixGain;
    track.noise = noise;
    startTrackVoice(track.voice, row.channel, row.steps, row.leftGain, row.rightGain, timing);
    startTileChain(track.chain, row.channel, TrackBuffer + pool);
    track.frames = TrackBuffer + pool + tileChainRingSamples(row.channel) + 2;
    pool += trackSamples(row.channel);
    track.sounds = false;
    track.over = false;
}

bool fitsInTrackBuffer(std::span<const TrackSpec> schedule)
{
    static_assert(SongMostRenders <= MostVoiceParts);
    std::int64_t samples = 0;
    for (const TrackSpec& row : schedule) {
        if (soundsInMix(row)) {
            samples += trackSamples(row.channel);
        }
    }
    return schedule.size() <= SongMostRenders && samples <= SND_BUFFER_SAMPLES;
}

// The notes' timelines take their store for one render from storage that
// the render does not use until near its end, if at all: the words of the
// block's last whole large page (sound/large_pages.h) of TimelineStoreFrames
// frames (a float of store for the two words of a frame), whose pages a
// render that reaches them needs anyway;
// or, where the float mix is kept whole, the end of TrackBuffer, past the
// tracks' own samples. The store goes back, zeroed where it was taken,
// before the render's words reach it, at the render's end and before any
// other render.
constexpr std::int32_t LargePageFloats = LargePageAlignment / sizeof(float);
constexpr std::int32_t StoreFirstFrame = (SND_BUFFER_FRAMES - TimelineStoreFrames) / LargePageFloats * LargePageFloats;
float* LentStore = nullptr;

void lendStore(std::int32_t pool)
{
    if (KeepWholeMix) {
        const std::int32_t tail = SND_BUFFER_SAMPLES - TimelineStoreFrames;
        LentStore = pool <= tail ? TrackBuffer + tail : nullptr;
    } else {
        LentStore = MixBuffer + StoreFirstFrame;
    }
    lendTimelineStore(LentStore);
}

// `voicesGoOn`: the tracks' voices play on after it, so those that follow a
// timeline must leave it.
void takeBackTimelineStore(bool voicesGoOn)
{
    if (LentStore == nullptr) {
        return;
    }
    for (std::int32_t t = 0; t < TrackCount && voicesGoOn; ++t) {
        leaveNoteTimeline(Tracks[t].voice);
    }
    std::memset(LentStore, 0, sizeof(float) * static_cast<std::size_t>(timelineStoreUsed()));
    lendTimelineStore(nullptr);
    LentStore = nullptr;
}

VoicePart Voices[SongMostRenders];
TiledTrack* VoiceTracks[SongMostRenders];

// Every track's frames of [first, last), each from its own place in the
// noise: the voices of the tracks that still sound side by side, then each
// one's chain.
void renderTracksTile(std::int32_t first, std::int32_t last)
{
    std::int32_t playing = 0;
    for (std::int32_t t = 0; t < TrackCount; ++t) {
        TiledTrack& track = Tracks[t];
        track.sounds = false;
        if (!track.over) {
            Voices[playing] = {&track.voice, &track.noise, track.frames, false};
            VoiceTracks[playing++] = &track;
        }
    }
    playTracksFrames(Voices, playing, first, last);
    for (std::int32_t v = 0; v < playing; ++v) {
        TiledTrack& track = *VoiceTracks[v];
        track.sounds = runTileChain(track.chain, first, last, track.frames, Voices[v].sounds);
        track.over = !track.sounds && track.voice.ended && tileChainIsQuiet(track.chain, last);
    }
}

bool isFinite(float gain)
{
    return gain - gain == 0.0f;
}

// Forms the tile's mix in TileMix, from the silence that the first track
// mixed in meets; false when every sample of it is zero.
// A silent track with a finite gain can only turn a zero of the mix into a
// zero of the other sign: no word changes, nor any sum after it that is
// not a zero itself. So it is mixed in only where the float mix is kept.
bool mixTile(std::int32_t samples)
{
    bool mixed = false;
    for (std::int32_t t = 0; t < TrackCount; ++t) {
        const TiledTrack& track = Tracks[t];
        if (track.sounds) {
            (mixed ? mixSamplesInto : mixSamplesIntoSilence)(TileMix, track.frames, samples, track.mixGain);
            mixed = true;
        } else if (!isFinite(track.mixGain) || (mixed && KeepWholeMix)) {
            if (!mixed) {
                std::memset(TileMix, 0, sizeof(float) * static_cast<std::size_t>(samples));
            }
            mixSilenceInto(TileMix, samples, track.mixGain);
            mixed = true;
        }
    }
    return mixed;
}

// A new loudest sample: what each track added to it.
void notePeak(std::int32_t first, std::int32_t sample, float magnitude)
{
    RenderPeak = {magnitude, first + sample / 2};
    for (std::int32_t t = 0; t < TrackCount; ++t) {
        const TiledTrack& track = Tracks[t];
        PeakShares[track.row] = track.sounds ? static_cast<double>(track.mixGain) * track.frames[sample] : 0.0;
    }
}

bool allOver()
{
    for (std::int32_t t = 0; t < TrackCount; ++t) {
        if (!Tracks[t].over) {
            return false;
        }
    }
    return true;
}

// Once no track plays any more, only the echoes' tails go on, for many
// seconds, down through the smallest numbers. Every sample of the mix is
// below the sum of what each track's chain can still put out, times its
// gain; below 1 / 32767, every word is zero. (A product of 32767 and a
// sample below 1 in magnitude truncates to 0; the roundings of the mix, at
// most one per track, add far less than the margin.) Nor is the peak any
// longer in question when that sum lies below it.
bool onlyZeroWordsLeft()
{
    constexpr double Margin = 1.01;
    for (std::int32_t t = 0; t < TrackCount; ++t) {
        if (!Tracks[t].over && !Tracks[t].voice.ended) {
            return false;
        }
    }
    double bound = 0.0;
    for (std::int32_t t = 0; t < TrackCount; ++t) {
        const TiledTrack& track = Tracks[t];
        if (!track.over) {
            bound += std::fabs(static_cast<double>(track.mixGain)) * tileChainBound(track.chain);
        }
    }
    bound *= Margin;
    return bound < 1.0 / 32767.0 && bound < RenderPeak.magnitude;
}

// The end of a render to the words at frame `last`: the words of a render
// before that lie past it become zero.
void clearStaleWordsFrom(std::int32_t last)
{
    const SampleSpan stale = clip(StaleWords, last, SND_BUFFER_SAMPLES);
    if (!isEmpty(stale)) {
        clearSamples(MixBuffer, stale);
        MixSpan = clip(MixSpan, 0, last);
    }
    StaleWords = NoSamples;
}

} // namespace

namespace {

void beginRenderingRowByRow(std::span<const TrackSpec> schedule, const UnitTiming& timing)
{
    for (const TrackSpec& row : schedule) {
        if (soundsInMix(row)) {
            printRenderTrackLine(row.channel);
        }
    }
    WholeRows = schedule;
    WholeTiming = timing;
    WholeRowsDone = 0;
}

// One row of the render track by track, as renderSchedule renders it; the
// words of the whole block once the last is done.
std::int32_t renderNextRow()
{
    if (WholeRowsDone < WholeRows.size()) {
        renderScheduleRow(WholeRows[WholeRowsDone++], WholeTiming, false);
    }
    if (WholeRowsDone == WholeRows.size()) {
        RenderPeak = mixPeak();
        if (!KeepWholeMix) {
            convertToPcm16();
        }
        WholeRows = {};
        RenderedFrames = SND_BUFFER_FRAMES;
    }
    return RenderedFrames;
}

} // namespace

void beginRenderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing)
{
    takeBackTimelineStore(false);
    RenderedWhole = !fitsInTrackBuffer(schedule);
    if (KeepWholeMix || RenderedWhole) {
        clearSound();
        StaleWords = NoSamples;
    } else {
        clearSamples(TrackBuffer, TrackSpan);
        TrackSpan = NoSamples;
        StaleWords = MixSpan;
    }
    RenderPeak = MixPeak{};
    TrackCount = 0;
    RowCount = 0;
    RenderedFrames = 0;
    printUnitCountLine();
    if (RenderedWhole) {
        beginRenderingRowByRow(schedule, timing);
        return;
    }
    std::int32_t pool = 0;
    for (const TrackSpec& row : schedule) {
        addRow(row, timing, pool);
    }
    TrackSpan = {0, pool};
    lendStore(pool);
}

std::int32_t renderNextTile()
{
    return renderNextTile(TileFrames);
}

std::int32_t renderNextTile(std::int32_t frames)
{
    if (RenderedFrames == SND_BUFFER_FRAMES) {
        return RenderedFrames;
    }
    const std::int32_t first = RenderedFrames;
    const std::int32_t last = std::min(first + std::clamp(frames, 1, TileFrames), SND_BUFFER_FRAMES);
    if (RenderedWhole) {
        return renderNextRow();
    }
    RenderedFrames = last;
    if (!KeepWholeMix && last > StoreFirstFrame) {
        takeBackTimelineStore(true);
    }
    renderTracksTile(first, last);
    const std::int32_t samples = 2 * (last - first);
    if (mixTile(samples)) {
        const std::int32_t loudest = louderSample(TileMix, samples, RenderPeak.magnitude);
        if (loudest >= 0) {
            notePeak(first, loudest, std::fabs(TileMix[loudest]));
        }
        if (KeepWholeMix) {
            std::memcpy(MixBuffer + 2 * first, TileMix, sizeof(float) * static_cast<std::size_t>(samples));
            MixSpan = unite(MixSpan, framesSpan(first, last));
        } else {
            convertFramesToPcm16(TileMix, first, last - first);
            MixSpan = unite(MixSpan, {first, last});
        }
    } else {
        clearSamples(MixBuffer, clip(StaleWords, first, last));
    }
    // From here on every frame is silence, and every word zero (a track
    // whose gain is not finite makes the float mix NaN, whose word is zero
    // too).
    constexpr std::int32_t TilesBetweenBounds = 8;
    if (!KeepWholeMix
        && (allOver() || ((first / TileFrames) % TilesBetweenBounds == 0 && onlyZeroWordsLeft()))) {
        RenderedFrames = SND_BUFFER_FRAMES;
    }
    if (RenderedFrames == SND_BUFFER_FRAMES) {
        takeBackTimelineStore(false);
        clearStaleWordsFrom(last);
    }
    return RenderedFrames;
}

std::int32_t renderedFrames()
{
    return RenderedFrames;
}

MixPeak renderedPeak()
{
    return RenderPeak;
}

std::span<const double> peakShares()
{
    return {PeakShares, static_cast<std::size_t>(RowCount)};
}

MixPeak renderScheduleWords(std::span<const TrackSpec> schedule, const UnitTiming& timing)
{
    beginRenderSchedule(schedule, timing);
    while (renderNextTile() < SND_BUFFER_FRAMES) {
    }
    return renderedPeak();
}
