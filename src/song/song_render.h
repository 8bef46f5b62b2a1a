#pragma once

#include <cstdint>
#include <span>

#include "output/mix_peak.h"
#include "output/pcm16.h"
#include "song/song.h"
#include "sound/unit_timing.h"

// Rendering a piece: the one render loop, for the built-in piece and for
// song files alike, in time order, and the render that goes track by track
// over the whole block, which the tests hold it to. Each render starts from
// silence; the noise goes on from wherever the random source stands, so a
// piece sounds as written only as the first render of the process.

/// Whether `render` is heard: not muted, and on a channel the renderer
/// plays (up to HighestRenderedChannel, 16; one above is skipped).
bool soundsInMix(const TrackSpec& render);

/// From silence to the finished mix, track by track: clears the sound state
/// (clearSound), prints "SND_UNIT_NUM = 1440", the capacity of a track in
/// units, then calls renderTrack for each row in order, which prints its own
/// line unless it skips a channel above HighestRenderedChannel. A muted row
/// is neither rendered nor printed: only the noise source advances, by as
/// much as its render would have drawn. No allocation. Every row takes
/// `timing`, the song's unit lengths. Leaves the float mix whole in
/// MixBuffer.
void renderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing = BuiltinTiming);

/// renderSchedule of the song's renders at its timing; returns the peak of
/// its mix, so that the caller can say when the words will wrap around
/// (FirstWrappingMagnitude).
MixPeak renderSong(const Song& song);

// The render in time order, tile by tile, for a consumer that plays or
// hands on the words while the rest is still being rendered. One render at
// a time, on the caller's one thread; the words are exact only for a render
// from silence, so a consumer that switches songs renders the new one from
// its start up to the point of the switch.

/// Frames of the first tile that a render hands out, and of each tile after
/// it: about 0.09 s.
inline constexpr std::int32_t RenderTileFrames = 2048;

/// Begins rendering `schedule` in time order from silence, each row taking
/// `timing`, as renderSchedule renders it whole: clears the sound state and
/// prints the same progress lines ("SND_UNIT_NUM = 1440", then "Render Track
/// ch[%d]" for each render that sounds, in schedule order), then renders
/// nothing yet. The rows and their steps must outlive the render. A
/// schedule whose tracks do not fit the render in time order (more than
/// SongMostRenders rows, or their echoes beyond TrackBuffer) is rendered
/// track by track instead, one row at each renderNextTile, its words all
/// final once the last row is done.
void beginRenderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing = BuiltinTiming);

/// Renders the next tile of frames of every track, mixes and converts it:
/// afterwards the 16-bit words of the frames [0, returned value) in
/// pcmWords() are final, exactly those the whole render gives; the words
/// past them may still hold an earlier render's until the block is done.
/// Returns SND_BUFFER_FRAMES (3,969,000) when the whole block is done, and
/// from then on; once no word can be other than zero any more it jumps
/// there at once (zero words: it clears what an earlier render left past
/// that point). Before any beginRenderSchedule, the block counts as done.
std::int32_t renderNextTile();

/// renderNextTile with a tile of `frames` frames (1 to RenderTileFrames;
/// fewer at the block's end): any tiles give the same words. For tests.
std::int32_t renderNextTile(std::int32_t frames);

/// The frames done so far, 0 to SND_BUFFER_FRAMES: the last value that
/// renderNextTile returned, 0 right after beginRenderSchedule.
std::int32_t renderedFrames();

/// The peak of the mix of the frames rendered so far; of the whole mix once
/// the block is done.
MixPeak renderedPeak();

/// By row of the schedule rendered: what each added to the mix at its
/// loudest sample, renderedPeak(), mixGain times the track's sample, in the
/// mix's units; 0 for a row that is silent there, muted or skipped. Empty
/// when the render went track by track (a schedule whose tracks do not fit
/// the render in time order).
std::span<const double> peakShares();

/// beginRenderSchedule, then renderNextTile until the block is done: the
/// words in pcmWords(). Returns the mix's peak.
MixPeak renderScheduleWords(std::span<const TrackSpec> schedule, const UnitTiming& timing = BuiltinTiming);

/// Whether the render in time order leaves the float mix whole in
/// MixBuffer, MixSpan covering it, instead of the words: false at start.
/// For tests that compare the mix itself; the words then come from
/// convertToPcm16, and the render goes tile by tile to the block's end.
extern bool KeepWholeMix;
