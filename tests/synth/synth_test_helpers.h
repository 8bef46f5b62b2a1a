#pragma once

// Shared by the synthesizer's tests: exact comparison of single-precision
// values, an independent model of the noise generator to count draws, the
// frame step written out from its definition, and the state a render starts
// from.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "effects/track_chain.h"
#include "sound/sound_buffers.h"
#include "support/exact_float.h"
#include "synth/channel_waveform.h"
#include "synth/random_source.h"

namespace synth_test {

using wave_test::exact;
using wave_test::sameBits;

/// The generator state after `steps` draws from `state`, stepped here apart
/// from the library so that a count of draws can be read off the state.
inline std::uint32_t stateAfterDraws(std::uint32_t state, std::uint64_t steps)
{
    for (std::uint64_t i = 0; i < steps; ++i) {
        state = state * 214013u + 2531011u;
    }
    return state;
}

struct Frame {
    float left;
    float right;
};

struct ReferenceVoice {
    float phase = 0.0f;
    float increment = 0.0f;
    float amplitude = 0.0f;
};

inline bool hasOwnInstrument(std::int32_t channel)
{
    return channel == 0 || channel == 1 || channel == 2 || channel == 3 || channel == 10 || channel == 11;
}

/// The instruments of their own are pinned by their own tests; the plain
/// sine is worked out here.
inline float referenceWaveform(std::int32_t channel, float phase, float& amplitude)
{
    if (hasOwnInstrument(channel)) {
        return channelWaveform(channel, phase, amplitude);
    }
    const double twoPi = 6.2831854820251465;
    return static_cast<float>(std::sin(static_cast<double>(static_cast<float>(phase * twoPi))));
}

/// One frame, written out from the definition of the frame step: every
/// operation in double precision, rounded where a single is stored.
inline Frame referenceFrame(std::int32_t channel, ReferenceVoice& voice, float pitchMultiplier,
                            float amplitudeDecay, float leftGain, float rightGain)
{
    voice.increment = static_cast<float>(static_cast<double>(voice.increment) * pitchMultiplier);
    voice.phase = static_cast<float>(static_cast<double>(voice.increment) + voice.phase);
    voice.phase = static_cast<float>(voice.phase - std::trunc(static_cast<double>(voice.phase) + 0.5));
    const float value = referenceWaveform(channel, voice.phase, voice.amplitude);
    const double scaled = static_cast<double>(value) * voice.amplitude;
    const Frame frame{static_cast<float>(leftGain * scaled), static_cast<float>(scaled * rightGain)};
    voice.amplitude = static_cast<float>(static_cast<double>(voice.amplitude) * amplitudeDecay);
    return frame;
}

/// A render as the program starts one: no device, both buffers empty, the
/// noise source at its first draw; and each finished track kept whole in
/// TrackBuffer, for the tests to read.
class RenderFromProgramStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearSound();
        randomState = 1;
        KeepWholeTracks = true;
    }
    void TearDown() override { KeepWholeTracks = false; }
};

} // namespace synth_test
