#include "synth/channel_waveform.h"

#include <cmath>

#include "synth/random_source.h"

namespace {

// Held in single precision and widened where they meet double arithmetic;
// the sound depends on these exact values.
constexpr float Pi = 3.14159265358979f;
constexpr float TwoPi = 6.28318530717959f;
constexpr float ModulationRate = 0.4f;

// Held in double precision.
constexpr double DetuneRate = 0.02;
constexpr double AmplitudeFloorRaise = 0.00001;
constexpr double PulseThreshold = 0.2;
constexpr double NoisePhasePush = 0.1;

float single(double x)
{
    return static_cast<float>(x);
}

// Always the double-precision sine: std::sin on a float argument would pick
// the single-precision overload and change the sound.
double sine(double x)
{
    return std::sin(x);
}

float plainSine(float phase)
{
    return single(sine(single(phase * static_cast<double>(TwoPi))));
}

// A rounded rising sawtooth: the sine of 2p radians, not of 2 pi p.
float roundedSaw(float phase)
{
    return single(sine(2.0 * phase));
}

// A sine whose phase a same-cycle modulation pushes by up to 2.85 rad, minus
// a slow sine of the same push; the amplitude gets a floor so that long
// notes level off near 0.1 instead of fading out.
float modulatedSine(float phase, float& amplitude)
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

// +1 for 70% of the cycle, -1 for the rest.
float pulse(float phase)
{
    return phase <= PulseThreshold ? 1.0f : -1.0f;
}

// Softer, flatter peaks at sin(1).
float sineOfSine(float phase)
{
    const float a = single(phase * static_cast<double>(TwoPi));
    const float b = single(sine(a));
    return single(sine(b));
}

// The phase pushed ahead by a fresh 0 to 0.1 rad in every frame.
float jitteredSine(float phase)
{
    const double r = randomUnit();
    return single(sine(r * NoisePhasePush + 2.0 * phase * static_cast<double>(Pi)));
}

// Never negative; does not follow the phase at all.
float positiveNoise()
{
    const double r = randomUnit();
    return single(sine(r));
}

} // namespace

float channelWaveform(std::int32_t channel, float phase, float& amplitude)
{
    switch (channel) {
    case 0:
        return roundedSaw(phase);
    case 1:
        return modulatedSine(phase, amplitude);
    case 2:
        return pulse(phase);
    case 3:
        return sineOfSine(phase);
    case 10:
        return jitteredSine(phase);
    case 11:
        return positiveNoise();
    default:
        return plainSine(phase);
    }
}
