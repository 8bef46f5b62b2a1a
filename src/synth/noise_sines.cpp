#include "synth/noise_sines.h"

#include "sound/vector_clones.h"
#include "synth/sine_lanes.h"

namespace {

constexpr std::int32_t Draws = 32768;

float Sines[Draws];
bool Filled = false;

void fillSines()
{
    constexpr std::int32_t Group = 1024;
    double draws[Group];
    for (std::int32_t begin = 0; begin < Draws; begin += Group) {
        for (std::int32_t n = 0; n < Group; ++n) {
            draws[n] = static_cast<float>((begin + n) / 32767.0);
        }
        roundedSines(draws, Sines + begin, Group);
    }
    Filled = true;
}

// A value drawn is single(n / 32767) for its draw n, within a part in 2^24
// of n / 32767: times 32767, within a thousandth of n, which the rounding
// gives back.
WAVE_WIDEST_LANES
void lookUp(const float* noise, float* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = Sines[static_cast<std::int32_t>(static_cast<double>(noise[i]) * 32767.0 + 0.5)];
    }
}

} // namespace

void noiseSines(const float* noise, float* out, std::int32_t count)
{
    if (!Filled) {
        fillSines();
    }
    lookUp(noise, out, count);
}
