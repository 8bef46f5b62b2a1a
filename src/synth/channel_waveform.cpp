/*
 * Resolves the channel to an instrument type and returns that type's static value.
 */
#include "synth/channel_waveform.h"

#include "synth/waveforms.h"

float channelWaveform(std::int32_t channel, float phase, float& amplitude)
{
    return waveform::withInstrument(channel, [&](auto instrument) {
        return decltype(instrument)::value(phase, amplitude);
    });
}
