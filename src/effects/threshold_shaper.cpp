/*
 * Scales the track buffer in place, each sample by its own magnitude alone.
 */
#include "effects/threshold_shaper.h"

#include <cmath>

#include "sound/sound_buffers.h"

void shapeTrack(std::uint32_t start, float threshold, float gainAtOrAbove, float gainBelow)
{
    TrackSpan = WholeBuffer;
    for (std::uint32_t i = start; i < static_cast<std::uint32_t>(SND_BUFFER_SAMPLES); ++i) {
        const float x = TrackBuffer[i];
        const float magnitude = std::fabs(x);
        // Held as double, so that the product of two singles below is exact and is rounded only
        // once.
        const double gain = magnitude >= threshold ? gainAtOrAbove : gainBelow;
        const float shaped = static_cast<float>(magnitude * gain);
        TrackBuffer[i] = x < 0.0f ? -shaped : shaped;
    }
}
