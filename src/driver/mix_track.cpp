/*
 * Adds the track, scaled by the gain, onto whatever the mix already holds; TrackBuffer stays
 * unchanged.
 */
#include "driver/mix_track.h"

#include "driver/sound_buffers.h"

void mixTrack(float gain)
{
    const double g = gain;
    for (int i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        MixBuffer[i] = static_cast<float>(static_cast<double>(MixBuffer[i]) + g * TrackBuffer[i]);
    }
}
