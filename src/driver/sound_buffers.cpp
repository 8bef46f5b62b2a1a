#include "driver/sound_buffers.h"

#include <cstring>

float TrackBuffer[SND_BUFFER_SAMPLES];
float MixBuffer[SND_BUFFER_SAMPLES];
HWAVEOUT WaveOutHandle = nullptr;

void resetSound()
{
    if (WaveOutHandle != nullptr) {
#ifdef _WIN32
        // The system refuses to close a device that still has a queued
        // buffer, and would go on reading MixBuffer while it is cleared:
        // take the buffer back first.
        waveOutReset(WaveOutHandle);
#endif
        waveOutClose(WaveOutHandle);
        WaveOutHandle = nullptr;
    }
    std::memset(TrackBuffer, 0, sizeof TrackBuffer);
    std::memset(MixBuffer, 0, sizeof MixBuffer);
}
