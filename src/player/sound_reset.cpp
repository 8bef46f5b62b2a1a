#include "player/sound_reset.h"

#include "sound/sound_buffers.h"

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
    clearSound();
}
