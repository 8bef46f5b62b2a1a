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

/// Channels below 10 (negative ones included) keep their pitch and lose
/// about a quarter of their amplitude per unit; channels 10 and up also fall
/// about 4.8 semitones per unit and keep a quarter of their amplitude.
EnvelopeClass envelopeClassOf(std::int32_t channel);

/// Truncation toward zero of x + 0.5 (the sum in double), as a whole number.
/// Acts as floor(x + 0.5) for x >= -0.5, which is all the phase wrap needs;
/// x: |x| below 2^31.
double roundHalfUp(float x);

/// Frame step, first half: the increment follows the pitch envelope, the
/// phase advances by it and wraps into [-0.5, 0.5); 0.5 itself wraps to -0.5.
void advancePhase(Voice& voice, const EnvelopeClass& envelope);
