#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "output/mix_peak.h"
#include "output/pcm16.h"
#include "song/song_file.h"
#include "song/track_schedule.h"

// Rendering a piece: the one render loop, for the built-in piece and for
// song files alike, and the one way from a piece to the words that every
// front end plays or writes. Each render starts from silence; the noise goes
// on from wherever the random source stands, so a piece sounds as written
// only as the first render of the process.

/// From silence to the finished mix: clears the sound state (clearSound),
/// prints "SND_UNIT_NUM = 1440", the capacity of a track in units, then calls
/// renderTrack for each row in order, which prints its own line unless it
/// skips a channel above HighestRenderedChannel. A muted row is neither
/// rendered nor printed: only the noise source advances, by as much as its
/// render would have drawn. No allocation. Every row takes `timing`, the
/// song's unit lengths.
void renderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing = BuiltinTiming);

/// renderSchedule of the built-in piece, TrackSchedule.
void renderPiece();

/// A song's render as a row of a schedule, pointing into its steps.
TrackSpec rowOf(const SongRender& render);

/// The renders of `song` as rows of a schedule, in order; the rows point
/// into the song's own steps, so the song must outlive them.
std::vector<TrackSpec> scheduleOf(const Song& song);

/// renderSchedule of the song; returns the peak of its mix, so that the
/// caller can say when the words will wrap around (FirstWrappingMagnitude).
MixPeak renderSong(const Song& song);

/// A piece rendered and converted to PCM, as a front end hands it on.
struct RenderedPcm {
    /// SND_BUFFER_SAMPLES 16-bit words, frames interleaved left then right,
    /// in the first half of MixBuffer's storage (pcmWords()).
    const std::int16_t* words = nullptr;
    /// Of the mix before its conversion.
    MixPeak peak;
};

/// Renders `song`, or the built-in piece when it is null, takes the mix's
/// peak and converts the mix in place to PCM: beginRender, then
/// renderNextTile until the whole block is done.
RenderedPcm renderPcm(const Song* song);

// The render in time order, tile by tile, for a consumer that plays or
// hands on the words while the rest is still being rendered. One render at
// a time, on the caller's one thread; the words are exact only for a render
// from silence, so a consumer that switches songs renders the new one from
// its start up to the point of the switch.

/// Frames of the first tile that a render hands out, and of each tile after
/// it: about 0.09 s.
inline constexpr std::int32_t RenderTileFrames = 2048;

/// Begins rendering `song` (the built-in piece when null) in time order from
/// silence, as renderPcm renders it whole: clears the sound state and prints
/// the same progress lines ("SND_UNIT_NUM = 1440", then "Render Track
/// ch[%d]" for each render that sounds, in schedule order), then renders
/// nothing yet. The song must outlive the render.
void beginRender(const Song* song);

/// Renders the next tile of frames of every track, mixes and converts it:
/// afterwards the 16-bit words of the frames [0, returned value) in
/// pcmWords() are final, exactly those the whole render gives. Returns
/// SND_BUFFER_FRAMES (3,969,000) when the whole block is done, and from then
/// on; once every track's sound has ended it may jump there at once (the
/// rest of the block is silence: zero words, which stay as they are in the
/// zeroed storage). Before any beginRender, the block counts as done.
std::int32_t renderNextTile();

/// beginRender of a schedule: its rows in order, each taking `timing`.
void beginRenderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing = BuiltinTiming);

/// renderNextTile with a tile of `frames` frames (1 to RenderTileFrames;
/// fewer at the block's end): any tiles give the same words. For tests.
std::int32_t renderNextTile(std::int32_t frames);

/// The frames done so far, 0 to SND_BUFFER_FRAMES: the last value that
/// renderNextTile returned, 0 right after beginRender.
std::int32_t renderedFrames();

/// The peak of the mix of the frames rendered so far; of the whole mix once
/// the block is done.
MixPeak renderedPeak();

/// By row of the schedule rendered (the song's renders, or the piece's
/// rows): what each added to the mix at its loudest sample, renderedPeak(),
/// mixGain times the track's sample, in the mix's units; 0 for a row that
/// is silent there, muted or skipped. Empty when the render went track by
/// track (a song whose tracks do not fit the render in time order).
std::span<const double> peakShares();

/// Whether the render in time order leaves the float mix whole in
/// MixBuffer, MixSpan covering it, instead of the words: false at start.
/// For tests that compare the mix itself; the words then come from
/// convertToPcm16, and the render goes tile by tile to the block's end.
extern bool KeepWholeMix;
