#pragma once

#include <cstdint>

#include "sound/sample_span.h"

// The post-processing chain and the mix-in of one track as stages that
// trail the renderer through the track, instead of passes one after
// another over the whole TrackBuffer. The track lives in a tile of frames
// that slides along behind the renderer, so that only the tile, not the
// whole buffer, is ever resident. Each stage runs its own recursion in
// ascending order, reading only values that the passes one after another
// would read at the same point, so the track and the mix come out the same
// to the bit; but each stage follows close behind the one before, on frames
// still in cache, and only over the frames that may hold sound:
//   - a stage keeps lag frames behind the one before it, where lag is how far
//     back that one reads its own output (an echo's delay, a filter's one
//     frame), so that it never overwrites a value still to be read;
//   - past the end of its input a stage only feeds back its own output: once
//     its last lag frames are all +0.0, so is everything after them, and the
//     stage ends there. The end is found by bit patterns, not by == 0.0f: a
//     tail often ends in -0.0 values, and -0.0 is not silence here.
// One track at a time, on the one thread, in this order: start, advance as
// the renderer goes, finish.

/// Whether the chain also leaves each finished track in TrackBuffer, with
/// TrackSpan covering it, as passes over the whole buffer would; false at
/// start. The program has no use for it and leaves TrackBuffer silent; tests
/// that compare the finished track turn it on.
extern bool KeepWholeTracks;

/// Starts the chain of `channel` and the mix-in with `mixGain` for a track
/// whose first frame that may be non-zero is `firstFrame` (0 to 3,968,999):
/// every frame before it holds +0.0.
void startTrackChain(std::int32_t channel, float mixGain, std::int32_t firstFrame);

/// Where the renderer writes the frames [first, last) of the track, after
/// all frames before them, at most a few units: the left sample of frame `first`,
/// 2 (last - first) samples, every one of which it must write. Valid until
/// the next call of the chain.
float* trackFramesToWrite(std::int32_t first, std::int32_t last);

/// Sets the frames [first, last) of the track to +0.0, for frames without
/// sound that the renderer does not write, after all frames before them.
void clearTrackFrames(std::int32_t first, std::int32_t last);

/// The renderer has written every frame before `renderedFrames` that it
/// writes (frames, firstFrame to 3,969,000): runs every stage as far as that
/// allows.
void advanceTrackChain(std::int32_t renderedFrames);

/// The render is over: its sound ends at `renderEnd` (frames), and from
/// there on the track is silence; the renderer has written or cleared every
/// frame before `renderedFrames` (renderEnd or more) and no frame after.
/// Runs every stage to the end of its sound or of the buffer, mixes the
/// track in over all of it, and sets MixSpan to cover it (and TrackSpan to
/// the finished track, when kept whole).
void finishTrackChain(std::int32_t renderEnd, std::int32_t renderedFrames);

/// The mix-in of a track that holds no sound at all, with `mixGain`. Leaves
/// TrackSpan empty.
void mixSilentTrack(float mixGain);
