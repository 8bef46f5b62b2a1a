/*
 * Steps a voice's phase one frame on, scaling its increment by the channel's pitch factor first;
 * the amplitude is left untouched.
 */
#include "synth/voice.h"

namespace {

constexpr EnvelopeClass SteadyPitch = {1.0f, 0.9999f};
constexpr EnvelopeClass FallingPitch = {0.9999f, 0.9995f};

} // namespace

EnvelopeClass envelopeClassOf(std::int32_t channel)
{
    return channel < 10 ? SteadyPitch : FallingPitch;
}

double roundHalfUp(float x)
{
    return static_cast<double>(static_cast<std::int32_t>(static_cast<double>(x) + 0.5));
}

void advancePhase(Voice& voice, const EnvelopeClass& envelope)
{
    voice.increment = static_cast<float>(static_cast<double>(voice.increment) * envelope.pitchMultiplier);
    voice.phase = static_cast<float>(static_cast<double>(voice.increment) + voice.phase);
    // Phase 0.75 rounds to 1 and wraps to -0.25; 0.3 rounds to 0 and stays.
    voice.phase = static_cast<float>(voice.phase - roundHalfUp(voice.phase));
}
