#pragma once

#include <cstdint>

#include "sound/sound_constants.h"

// The renderer works through a unit in blocks of frames, in three passes: it
// steps the voice frame by frame, which is serial, and keeps what each frame
// needs; the instrument then computes the block's values, its sines many at
// a time; then the values are scaled into the frames. Each block's arrays
// stay in the first level of cache.

/// Frames per block: a quarter of a unit.
inline constexpr std::int32_t BlockFrames = SND_UNIT_FRAMES / 4;
static_assert(SND_UNIT_FRAMES % BlockFrames == 0);

/// The voice through one block, frame by frame.
struct VoiceBlock {
    float phase[BlockFrames];     ///< cycles, in [-0.5, 0.5): after the frame's wrap
    float amplitude[BlockFrames]; ///< what the frame's value is scaled by (on channel 1, raised)
    float noise[BlockFrames];     ///< the frame's draw, 0 to 1, for the instruments that draw
};
