#pragma once

#include <cstdint>

/// The one voice of a track; lives for one render.
struct Voice {
    float phase = 0.0f;     ///< cycles, in [-0.5, 0.5) after each wrap
    float increment = 0.0f; ///< cycles per frame, never negative
    float amplitude = 0.0f; ///< linear gain, 1.0 at the start of every note
};

/// Per-frame factors of a channel's envelope class.
struct EnvelopeClass {
    float pitchMultiplier; ///< applied to the increment every frame
    float amplitudeDecay;  ///< applied to the amplitude every frame
};

/// Channels below 10 (negative ones included): pitch kept, about a quarter of
/// the amplitude lost per unit.
inline constexpr EnvelopeClass SteadyPitch = {1.0f, 0.9999f};
/// Channels 10 and up: about 4.8 semitones of fall and three quarters of the
/// amplitude lost per unit.
inline constexpr EnvelopeClass FallingPitch = {0.9999f, 0.9995f};

/// Whether a channel number, compared as a signed number, has the falling
/// pitch class.
inline bool fallsInPitch(std::int32_t channel)
{
    return channel >= 10;
}

inline EnvelopeClass envelopeClassOf(std::int32_t channel)
{
    return fallsInPitch(channel) ? FallingPitch : SteadyPitch;
}

/// Truncation toward zero of x + 0.5 (the sum in double), as a whole number.
/// Acts as floor(x + 0.5) for x >= -0.5, which is all the phase wrap needs;
/// x: |x| below 2^31.
inline double roundHalfUp(float x)
{
    return static_cast<double>(static_cast<std::int32_t>(static_cast<double>(x) + 0.5));
}

/// The phase less roundHalfUp of itself, for a phase of -0.5 or more: below
/// 0.5 that is the phase itself, so only a phase that has crossed 0.5, about
/// once a cycle, pays for the rounding. The subtraction is exact.
inline float wrapPhase(float phase)
{
    return phase >= 0.5f ? static_cast<float>(phase - roundHalfUp(phase)) : phase;
}

/// Frame step, first half: the increment follows the pitch envelope, the
/// phase advances by it and wraps into [-0.5, 0.5); 0.5 itself wraps to -0.5.
/// The product and the sum are each one operation on two singles, which
/// single arithmetic rounds exactly as the double result rounded to single.
inline void advancePhase(Voice& voice, const EnvelopeClass& envelope)
{
    voice.increment = voice.increment * envelope.pitchMultiplier;
    voice.phase = wrapPhase(voice.increment + voice.phase);
}
