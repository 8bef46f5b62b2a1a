#pragma once

#include <cstdint>

#include "sound/sample_span.h"

// The post-processing chain and the mix-in of one track as stages that
// trail the renderer through TrackBuffer, instead of passes one after
// another over the whole buffer. Each stage runs its own recursion in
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

/// Starts the chain of `channel` and the mix-in with `mixGain` for a track
/// whose first frame that may be non-zero is `firstFrame` (0 to 3,968,999):
/// every frame before it holds +0.0.
void startTrackChain(std::int32_t channel, float mixGain, std::int32_t firstFrame);

/// The renderer has written, or cleared, every frame before `renderedFrames`
/// (frames, firstFrame to 3,969,000): runs every stage as far as that allows.
void advanceTrackChain(std::int32_t renderedFrames);

/// The render is over: its sound ends at `renderEnd` (frames). From there on
/// the track is silence, but TrackBuffer may still hold what the last track
/// left within `stale`, which lies wholly after what the renderer has
/// written or cleared. Clears it where a stage would pass it on unchanged
/// (before an echo's delay), runs every stage to the end of its sound or of
/// the buffer, clears what is left of `stale` beyond what the stages wrote,
/// mixes the track in over all of it, and sets TrackSpan to the finished
/// track and MixSpan to cover it.
void finishTrackChain(std::int32_t renderEnd, SampleSpan stale);

/// The mix-in of a track that holds no sound at all, with `mixGain`. Leaves
/// TrackSpan empty.
void mixSilentTrack(float mixGain);
