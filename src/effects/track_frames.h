#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/sound_buffers.h"

/// Where the frames of a track lie in memory: frame n (0 to 3,968,999) at
/// samples + 2 n' with n' = n - firstFrame, left then right. The passes over
/// the whole buffer work on TrackBuffer itself; the render works on a tile
/// of frames that slides along behind it (track_chain.h).
struct TrackFrames {
    float* samples;          ///< the left sample of frame firstFrame
    std::int32_t firstFrame; ///< the first frame held, 0 to 3,968,999

    /// The left sample of `frame`, which must be held.
    float* at(std::int32_t frame) const
    {
        return samples + 2 * static_cast<std::ptrdiff_t>(frame - firstFrame);
    }
};

/// The whole of TrackBuffer, from frame 0.
inline TrackFrames wholeTrackBuffer()
{
    return {TrackBuffer, 0};
}
