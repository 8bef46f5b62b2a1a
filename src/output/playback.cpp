/*
 * Converts the mix to words in place, then opens the default wave device and queues the whole mix
 * as one buffer.
 */
#include "output/playback.h"

#include <cstring>

#include "driver/sound_buffers.h"
#include "output/pcm16.h"

WAVEFORMATEX WaveFormat;
// Must outlive startPlayback: waveOutWrite returns while the device still reads this header and
// the words it points to.
WAVEHDR WaveHeader;

namespace {

void describePcm16Stereo()
{
    std::memset(&WaveFormat, 0, sizeof WaveFormat);
    WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
    WaveFormat.nChannels = 2;
    WaveFormat.nSamplesPerSec = SND_SAMPLE_RATE;
    WaveFormat.nAvgBytesPerSec = SND_SAMPLE_RATE * 4;
    WaveFormat.nBlockAlign = 4;
    WaveFormat.wBitsPerSample = 16;
    WaveFormat.cbSize = 0;
}

// The length is read back from the format record, as the device saw it.
void describeWholeMix()
{
    std::memset(&WaveHeader, 0, sizeof WaveHeader);
    WaveHeader.lpData = reinterpret_cast<LPSTR>(MixBuffer);
    // 16 / 8 = 2 bytes a sample, so the length covers only the words, the first half of
    // MixBuffer's storage. WaveFormat must be filled in by now.
    WaveHeader.dwBufferLength = static_cast<DWORD>(WaveFormat.wBitsPerSample / 8) * SND_BUFFER_SAMPLES;
    WaveHeader.dwLoops = 1;
}

} // namespace

void startPlayback()
{
    convertToPcm16();
    describePcm16Stereo();
    waveOutOpen(&WaveOutHandle, WAVE_MAPPER, &WaveFormat, 0, 0, CALLBACK_NULL);
    describeWholeMix();
    waveOutPrepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
    waveOutWrite(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
}
