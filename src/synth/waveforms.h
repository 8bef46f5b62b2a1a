#pragma once

// The instruments, defined here so that the renderer's frame loop, built once
// per instrument, sees each whole and keeps the voice in registers.
// channelWaveform picks among them by channel number.
//
// Every instrument has:
//   value(phase, amplitude): the frame's value, single precision; phase in
//     cycles, in [-0.5, 0.5); amplitude may be changed (channel 1 raises it).
//   SilentAtZeroPhase: the value is exactly +0.0 at phase +0.0, whatever the
//     amplitude, and draws nothing: a stopped voice is silent.
//   DrawsNoise: every value draws one number from the noise source.

#include <cmath>
#include <cstdint>

#include "sound/float_bits.h"
#include "synth/random_source.h"

namespace waveform {

// Held in single precision and widened where they meet double arithmetic;
// the sound depends on these exact values.
inline constexpr float Pi = 3.14159265358979f;
inline constexpr float TwoPi = 6.28318530717959f;
inline constexpr float ModulationRate = 0.4f;

// Held in double precision.
inline constexpr double DetuneRate = 0.02;
inline constexpr double AmplitudeFloorRaise = 0.00001;
inline constexpr double PulseThreshold = 0.2;
inline constexpr double NoisePhasePush = 0.1;

inline float single(double x)
{
    return static_cast<float>(x);
}

// Always the double-precision sine: std::sin on a float argument would pick
// the single-precision overload and change the sound.
inline double sine(double x)
{
    return std::sin(x);
}

struct Quiet {
    static constexpr bool SilentAtZeroPhase = true;
    static constexpr bool DrawsNoise = false;
};

/// Channels without an instrument of their own.
struct PlainSine : Quiet {
    static float value(float phase, float&)
    {
        return single(sine(single(phase * static_cast<double>(TwoPi))));
    }
};

/// Channel 0: a rounded rising sawtooth, the sine of 2p radians, not of 2 pi p.
struct RoundedSaw : Quiet {
    static float value(float phase, float&)
    {
        return single(sine(2.0 * phase));
    }
};

/// Channel 1: a sine whose phase a same-cycle modulation pushes by up to
/// 2.85 rad, minus a slow sine of the same push; the amplitude gets a floor,
/// so that long notes level off near 0.1 instead of fading out.
struct ModulatedSine : Quiet {
    static float value(float phase, float& amplitude)
    {
        const double x = phase * static_cast<double>(Pi);
        const double y = 2.0 * x;
        const float s = single(sine(single(y * ModulationRate)));
        const float a = single(3.0 * s);
        const float b = single(a + y);
        const float c = single(sine(b));
        const float value = single(c - sine(x * DetuneRate + a));
        amplitude = single(amplitude + AmplitudeFloorRaise);
        return value;
    }
};

/// Channel 2: +1 for 70% of the cycle, -1 for the rest; +1 at phase 0.
struct Pulse {
    static constexpr bool SilentAtZeroPhase = false;
    static constexpr bool DrawsNoise = false;
    static float value(float phase, float&)
    {
        return phase <= PulseThresholdBelow ? 1.0f : -1.0f;
    }
    // The largest single at or below the double 0.2: a phase is at or below
    // one exactly when it is at or below the other.
    static constexpr float PulseThresholdBelow = 0.19999998807907104f;
    static_assert(PulseThresholdBelow <= PulseThreshold
                  && floatOfBits(bitsOf(PulseThresholdBelow) + 1) > PulseThreshold);
};

/// Channel 3: a sine through a second sine, with softer, flatter peaks at sin(1).
struct SineOfSine : Quiet {
    static float value(float phase, float&)
    {
        const float a = single(phase * static_cast<double>(TwoPi));
        const float b = single(sine(a));
        return single(sine(b));
    }
};

/// Channel 10: the phase pushed ahead by a fresh 0 to 0.1 rad in every frame.
/// At phase 0 it is the sine of the push alone, never negative.
struct JitteredSine {
    static constexpr bool SilentAtZeroPhase = false;
    static constexpr bool DrawsNoise = true;
    static float value(float phase, float&)
    {
        const double r = randomUnit();
        return single(sine(r * NoisePhasePush + 2.0 * phase * static_cast<double>(Pi)));
    }
};

/// Channel 11: never negative, and does not follow the phase at all.
struct PositiveNoise {
    static constexpr bool SilentAtZeroPhase = false;
    static constexpr bool DrawsNoise = true;
    static float value(float, float&)
    {
        const double r = randomUnit();
        return single(sine(r));
    }
};

/// Calls `use` with the instrument of `channel` (a value of its type): the one
/// place that says which channel sounds which instrument.
template <class Use> decltype(auto) withInstrument(std::int32_t channel, Use&& use)
{
    switch (channel) {
    case 0:
        return use(RoundedSaw{});
    case 1:
        return use(ModulatedSine{});
    case 2:
        return use(Pulse{});
    case 3:
        return use(SineOfSine{});
    case 10:
        return use(JitteredSine{});
    case 11:
        return use(PositiveNoise{});
    default:
        return use(PlainSine{});
    }
}

} // namespace waveform
