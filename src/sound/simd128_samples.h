#pragma once

// Four single-precision samples at a time in WebAssembly's 128-bit lanes,
// widened exactly to two pairs of doubles and rounded back to singles, ties
// to even, each lane on its own: the passes over samples take these where
// the module is built for those lanes, because the compiler rounds the
// doubles of its own vector loops back to singles one lane at a time.

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

/// Four samples as doubles: samples 0 and 1 in `low`, 2 and 3 in `high`.
struct WideSamples {
    v128_t low;
    v128_t high;
};

/// Each pair is loaded on its own: a second load costs the processor less
/// than the shuffle that would move the upper pair of one load down.
inline WideSamples widenSamples(const float* samples)
{
    return {wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(samples)),
            wasm_f64x2_promote_low_f32x4(wasm_v128_load64_zero(samples + 2))};
}

/// The four lanes rounded to singles, in order.
inline v128_t roundedSamples(WideSamples wide)
{
    return wasm_i64x2_shuffle(wasm_f32x4_demote_f64x2_zero(wide.low), wasm_f32x4_demote_f64x2_zero(wide.high), 0,
                              2);
}

inline WideSamples operator+(WideSamples a, WideSamples b)
{
    return {wasm_f64x2_add(a.low, b.low), wasm_f64x2_add(a.high, b.high)};
}

inline WideSamples operator*(double k, WideSamples a)
{
    const v128_t factor = wasm_f64x2_splat(k);
    return {wasm_f64x2_mul(factor, a.low), wasm_f64x2_mul(factor, a.high)};
}
#endif
