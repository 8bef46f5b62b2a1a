#pragma once

#include <cstdint>

/// One operation of the post-processing chain.
struct ChainStage {
    enum Kind { Echo, HighBoost, LowPass } kind;
    std::int32_t delay; ///< frames, for an echo
    float parameter;    ///< the echo's gain, or the filter's coefficient
};

/// The chain of one channel, in the order the operations run.
struct PostChain {
    ChainStage stages[3];
    std::int32_t count; ///< 2 or 3
};

/// Two recursive echoes for every channel, then a high boost for channel 2
/// or a low-pass for channel 11.
PostChain postChainOf(std::int32_t channel);

/// The chain of `channel` in place over the whole TrackBuffer, each operation
/// one pass over all frames, whatever TrackSpan says; the span is left whole.
void applyPostChain(std::int32_t channel);
