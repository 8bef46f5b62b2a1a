#pragma once

#include <cstdint>

#include "effects/post_chain.h"

// One track's post-processing chain as the render in time order runs it: a
// tile of frames at a time, the tracks of a song taking turns. Nothing of
// the track is kept but what its stages read back: each echo its last
// `delay` frames of output, in a ring of its own, and each filter its last
// frame. Every stage runs the recursion of its pass over the whole buffer
// in ascending order, so the track comes out the same to the bit, whatever
// the tiles. A stage whose input is silent and whose own output has died
// away to +0.0 (bit patterns, not == 0.0f: a tail often ends in -0.0) is
// not run: its output stays +0.0 until its input sounds again.

/// A stage of the chain with what it carries from one tile to the next.
struct TileStage {
    ChainStage operation;
    float* ring;           ///< an echo's output of its last delay frames: frame n at ring + 2 (n mod delay)
    float previous[2];     ///< a filter's output of the last frame, left then right
    std::int32_t soundEnd; ///< one past the last frame of its output that may be other than +0.0
};

struct TileChain {
    TileStage stages[3];
    std::int32_t count; ///< 2 or 3, as postChainOf gives
};

/// The samples that the echoes of `channel`'s chain keep: 2 frames for
/// each frame of their delays (19,000 for every channel).
std::int32_t tileChainRingSamples(std::int32_t channel);

/// Starts the chain of `channel` for a track that has not sounded yet;
/// `rings` holds tileChainRingSamples(channel) samples of +0.0, which it
/// keeps for its echoes until the track's render ends.
void startTileChain(TileChain& chain, std::int32_t channel, float* rings);

/// Runs the chain over the frames [first, last) of the track (after every
/// frame before first), held at
/// `frame`, 2 (last - first) samples, in place. `frame` must have room for
/// one frame before it, which the filters use. With `sounds` false the
/// track's input is +0.0 in all of these frames and `frame` is not read.
/// Returns whether the output may be other than +0.0 there: then `frame`
/// holds it; otherwise every sample of it is +0.0 and `frame` may hold
/// anything.
bool runTileChain(TileChain& chain, std::int32_t first, std::int32_t last, float* frame, bool sounds);

/// Whether the chain's output is +0.0 from `frame` on for as long as its
/// input stays silent.
bool tileChainIsQuiet(const TileChain& chain, std::int32_t frame);

/// A bound on the magnitude of every sample that the chain puts out from
/// here on, for as long as its input stays silent (HUGE_VAL where it cannot
/// tell: a chain that holds NaN or infinities, or a stage that does not
/// decay).
double tileChainBound(const TileChain& chain);
