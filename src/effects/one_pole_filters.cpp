#include "effects/one_pole_filters.h"

#include "driver/sound_buffers.h"

// The recursion runs one frame at a time; the two sides are independent
// chains, carried side by side in the same loop.

void lowPassTrack(float k)
{
    const double coefficient = k;
    float left = TrackBuffer[0];
    float right = TrackBuffer[1];
    for (int i = 2; i < SND_BUFFER_SAMPLES; i += 2) {
        left = static_cast<float>(TrackBuffer[i] + coefficient * (static_cast<double>(left) - TrackBuffer[i]));
        right = static_cast<float>(TrackBuffer[i + 1] +
                                   coefficient * (static_cast<double>(right) - TrackBuffer[i + 1]));
        TrackBuffer[i] = left;
        TrackBuffer[i + 1] = right;
    }
}

void highBoostTrack(float k)
{
    const double coefficient = k;
    float left = TrackBuffer[0];
    float right = TrackBuffer[1];
    for (int i = 2; i < SND_BUFFER_SAMPLES; i += 2) {
        left = static_cast<float>(TrackBuffer[i] - coefficient * left);
        right = static_cast<float>(TrackBuffer[i + 1] - coefficient * right);
        TrackBuffer[i] = left;
        TrackBuffer[i + 1] = right;
    }
}
