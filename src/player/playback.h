#pragma once

#include "platform/wave_out.h"

/// The format that the device is opened with: 16-bit stereo PCM at
/// SND_SAMPLE_RATE. Static, so that the device may read it at any time.
extern WAVEFORMATEX WaveFormat;

/// The one block queued on the device: the first 15,876,000 bytes of
/// MixBuffer, played once (180 s).
extern WAVEHDR WaveHeader;

/// Opens the wave-out device into WaveOutHandle and queues the whole block
/// of words that the render left (renderPcm); returns at once while the
/// device plays on its own.
/// No result is examined: a failed open still goes through prepare and write.
void startPlayback();
