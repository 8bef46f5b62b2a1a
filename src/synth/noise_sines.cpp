#include "synth/noise_sines.h"

#include "sound/simd128_samples.h"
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
    std::int32_t i = 0;
#if defined(__wasm_simd128__)
    // The places of four draws at a time in WebAssembly's lanes, whose
    // truncation gives the conversion's integer for these magnitudes.
    const v128_t range = wasm_f64x2_splat(32767.0);
    const v128_t half = wasm_f64x2_splat(0.5);
    for (; i + 4 <= count; i += 4) {
        const WideSamples draws = widenSamples(noise + i);
        const v128_t low = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(wasm_f64x2_mul(draws.low, range), half));
        const v128_t high = wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(wasm_f64x2_mul(draws.high, range), half));
        const v128_t places = wasm_i64x2_shuffle(low, high, 0, 2);
        out[i] = Sines[wasm_i32x4_extract_lane(places, 0)];
        out[i + 1] = Sines[wasm_i32x4_extract_lane(places, 1)];
        out[i + 2] = Sines[wasm_i32x4_extract_lane(places, 2)];
        out[i + 3] = Sines[wasm_i32x4_extract_lane(places, 3)];
    }
#endif
    for (; i < count; ++i) {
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
