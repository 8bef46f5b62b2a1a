/*
 * Hands the rendered words in MixBuffer to the wave-out device as one block, uncopied. The format
 * is filled first, since the block's length derives from it. The device reads header and buffer
 * after startPlayback returns, so both must stay untouched until resetSound closes it.
 */
#include "player/playback.h"

#include <cstring>

#include "player/sound_reset.h"
#include "sound/sound_buffers.h"

WAVEFORMATEX WaveFormat;
WAVEHDR WaveHeader;

namespace {

void describePcm16Stereo()
{
    std::memset(&WaveFormat, 0, sizeof WaveFormat);
    WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    WaveFormat.nChannels = SND_CHANNELS;
    WaveFormat.nSamplesPerSec = SND_SAMPLE_RATE;
    WaveFormat.nAvgBytesPerSec = SND_SAMPLE_RATE * SND_PCM_FRAME_BYTES;
    WaveFormat.nBlockAlign = SND_PCM_FRAME_BYTES;
    WaveFormat.wBitsPerSample = 16;
    WaveFormat.cbSize = 0;
}

// The length is read back from the format record, as the device saw it.
void describeWholeMix()
{
    // Also zeroes dwFlags, as the hand-over requires; a queued header must not be cleared.
    std::memset(&WaveHeader, 0, sizeof WaveHeader);
    WaveHeader.lpData = reinterpret_cast<LPSTR>(MixBuffer);
    // 16 / 8 = 2 bytes times 7,938,000 words gives 15,876,000; before describePcm16Stereo has run
    // it would give 0.
    WaveHeader.dwBufferLength = static_cast<DWORD>(WaveFormat.wBitsPerSample / 8) * SND_BUFFER_SAMPLES;
    WaveHeader.dwLoops = 1;
}

} // namespace

void startPlayback()
{
    describePcm16Stereo();
    waveOutOpen(&WaveOutHandle, WAVE_MAPPER, &WaveFormat, 0, 0, CALLBACK_NULL);
    describeWholeMix();
    waveOutPrepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
    waveOutWrite(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
}
