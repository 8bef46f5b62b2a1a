#pragma once

// The instruments, defined here so that the renderer's frame loop, built once
// per instrument, sees each whole. channelWaveform picks among them by
// channel number.
//
// Every instrument has:
//   value(phase, amplitude): the frame's value, single precision; phase in
//     cycles, in [-0.5, 0.5); amplitude may be changed (channel 1 raises it).
//     One frame at a time, with the C library's sine: the definition.
//   values(voice, value, count): the same values for a block of frames, with
//     the sines taken many at a time in vector lanes; the voice has already
//     been stepped through the block (phases, amplitudes, noise draws).
//     Each value is the one `value` gives, to the bit, wherever the lanes'
//     sine rounds as the C library's does.
//   valuesInTime(voice, value, count), where an instrument has it: the
//     same values by a shorter way, which the render in time order takes;
//     the render track by track keeps to `values`.
//   SilentAtZeroPhase: the value is exactly +0.0 at phase +0.0, whatever the
//     amplitude, and draws nothing: a stopped voice is silent.
//   DrawsNoise: every value draws one number from the noise source.
//   RaisesAmplitude: the value raises the amplitude, by raisedAmplitude.
//   Kind: the instrument's own number, 0 to InstrumentKinds - 1, for what
//     is kept by instrument (synth/note_timeline.h).
//
// The values of an instrument that draws no noise depend on the phase
// alone.

#include <cmath>
#include <cstdint>

#include "sound/float_bits.h"
#include "synth/noise_sines.h"
#include "synth/random_source.h"
#include "synth/sine_lanes.h"
#include "synth/voice_block.h"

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
    static constexpr bool RaisesAmplitude = false;
};

/// Channels without an instrument of their own.
struct PlainSine : Quiet {
    static constexpr std::int32_t Kind = 0;
    static float value(float phase, float&)
    {
        return single(sine(single(phase * static_cast<double>(TwoPi))));
    }
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        double turn[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            turn[f] = single(voice.phase[f] * static_cast<double>(TwoPi));
        }
        roundedSines(turn, value, count);
    }
};

/// Channel 0: a rounded rising sawtooth, the sine of 2p radians, not of 2 pi p.
struct RoundedSaw : Quiet {
    static constexpr std::int32_t Kind = 1;
    static float value(float phase, float&)
    {
        return single(sine(2.0 * phase));
    }
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        double radians[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            radians[f] = 2.0 * voice.phase[f];
        }
        roundedSines(radians, value, count);
    }
};

/// Channel 1: a sine whose phase a same-cycle modulation pushes by up to
/// 2.85 rad, minus a slow sine of the same push; the amplitude gets a floor,
/// so that long notes level off near 0.1 instead of fading out.
struct ModulatedSine : Quiet {
    static constexpr std::int32_t Kind = 2;
    static constexpr bool RaisesAmplitude = true;
    static float raisedAmplitude(float amplitude)
    {
        return single(amplitude + AmplitudeFloorRaise);
    }
    static float value(float phase, float& amplitude)
    {
        const double x = phase * static_cast<double>(Pi);
        const double y = 2.0 * x;
        const float s = single(sine(single(y * ModulationRate)));
        const float a = single(3.0 * s);
        const float b = single(a + y);
        const float c = single(sine(b));
        const float value = single(c - sine(x * DetuneRate + a));
        amplitude = raisedAmplitude(amplitude);
        return value;
    }
    // The three sines of a frame in two rounds: the push first, then the
    // carrier and the detune, which both depend on it.
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        double modulation[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            const double y = 2.0 * (voice.phase[f] * static_cast<double>(Pi));
            modulation[f] = single(y * ModulationRate);
        }
        float s[BlockFrames];
        roundedSines(modulation, s, count);
        double carrier[BlockFrames];
        double detune[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            const double x = voice.phase[f] * static_cast<double>(Pi);
            const double y = 2.0 * x;
            const float a = single(3.0 * s[f]);
            carrier[f] = single(a + y);
            detune[f] = x * DetuneRate + a;
        }
        float c[BlockFrames];
        roundedSines(carrier, c, count);
        roundedSineDifferences(c, detune, value, count);
    }
};

/// Channel 2: +1 for 70% of the cycle, -1 for the rest; +1 at phase 0.
struct Pulse {
    static constexpr std::int32_t Kind = 3;
    static constexpr bool SilentAtZeroPhase = false;
    static constexpr bool DrawsNoise = false;
    static constexpr bool RaisesAmplitude = false;
    static float value(float phase, float&)
    {
        return phase <= PulseThresholdBelow ? 1.0f : -1.0f;
    }
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        for (std::int32_t f = 0; f < count; ++f) {
            value[f] = voice.phase[f] <= PulseThresholdBelow ? 1.0f : -1.0f;
        }
    }
    // The largest single at or below the double 0.2: a phase is at or below
    // one exactly when it is at or below the other.
    static constexpr float PulseThresholdBelow = 0.19999998807907104f;
    static_assert(PulseThresholdBelow <= PulseThreshold
                  && floatOfBits(bitsOf(PulseThresholdBelow) + 1) > PulseThreshold);
};

/// Channel 3: a sine through a second sine, with softer, flatter peaks at sin(1).
struct SineOfSine : Quiet {
    static constexpr std::int32_t Kind = 4;
    static float value(float phase, float&)
    {
        const float a = single(phase * static_cast<double>(TwoPi));
        const float b = single(sine(a));
        return single(sine(b));
    }
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        double turn[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            turn[f] = single(voice.phase[f] * static_cast<double>(TwoPi));
        }
        float b[BlockFrames];
        roundedSines(turn, b, count);
        double inner[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            inner[f] = b[f];
        }
        roundedSines(inner, value, count);
    }
};

/// Channel 10: the phase pushed ahead by a fresh 0 to 0.1 rad in every frame.
/// At phase 0 it is the sine of the push alone, never negative.
struct JitteredSine {
    static constexpr std::int32_t Kind = 5;
    static constexpr bool SilentAtZeroPhase = false;
    static constexpr bool DrawsNoise = true;
    static constexpr bool RaisesAmplitude = false;
    static double radians(float phase, double r)
    {
        return r * NoisePhasePush + 2.0 * phase * static_cast<double>(Pi);
    }
    static float value(float phase, float&)
    {
        return single(sine(radians(phase, randomUnit())));
    }
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        double pushed[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            pushed[f] = radians(voice.phase[f], voice.noise[f]);
        }
        roundedSines(pushed, value, count);
    }
};

/// Channel 11: never negative, and does not follow the phase at all.
struct PositiveNoise {
    static constexpr std::int32_t Kind = 6;
    static constexpr bool SilentAtZeroPhase = false;
    static constexpr bool DrawsNoise = true;
    static constexpr bool RaisesAmplitude = false;
    static float value(float, float&)
    {
        const double r = randomUnit();
        return single(sine(r));
    }
    static void values(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        double r[BlockFrames];
        for (std::int32_t f = 0; f < count; ++f) {
            r[f] = voice.noise[f];
        }
        roundedSines(r, value, count);
    }
    static void valuesInTime(const VoiceBlock& voice, float* value, std::int32_t count)
    {
        noiseSines(voice.noise, value, count);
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
