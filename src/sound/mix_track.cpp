#include "sound/mix_track.h"

#include "sound/float_bits.h"
#include "sound/simd128_samples.h"
#include "sound/sound_buffers.h"
#include "sound/vector_clones.h"

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

WAVE_WIDEST_LANES
void mixInto(float* __restrict mix, const float* __restrict track, std::int32_t count, double gain)
{
    std::int32_t i = 0;
#if defined(__wasm_simd128__)
    for (; i + 4 <= count; i += 4) {
        wasm_v128_store(mix + i, roundedSamples(widenSamples(mix + i) + gain * widenSamples(track + i)));
    }
#endif
    for (; i < count; ++i) {
        mix[i] = static_cast<float>(static_cast<double>(mix[i]) + gain * track[i]);
    }
}

WAVE_WIDEST_LANES
void mixIntoSilence(float* __restrict mix, const float* __restrict track, std::int32_t count, double gain)
{
    std::int32_t i = 0;
#if defined(__wasm_simd128__)
    const WideSamples silence = {wasm_f64x2_splat(0.0), wasm_f64x2_splat(0.0)};
    for (; i + 4 <= count; i += 4) {
        wasm_v128_store(mix + i, roundedSamples(silence + gain * widenSamples(track + i)));
    }
#endif
    for (; i < count; ++i) {
        mix[i] = static_cast<float>(0.0 + gain * track[i]);
    }
}

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
// The two mix-ins eight samples at a time in AVX-512's lanes, each sample's
// operations those of the loops above in the same order: each eight
// singles are widened straight from memory and rounded straight to it,
// where the compiler's own loops over sixteen take them apart and put them
// together in registers first. (GCC 12's intrinsics pass an undefined
// operand for the lanes a mask would keep, which it then warns of.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool OverSilence>
__attribute__((target("avx512f"))) void mixInAvx512(float* __restrict mix, const float* __restrict track,
                                                    std::int32_t count, double gain)
{
    const __m512d wideGain = _mm512_set1_pd(gain);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d product = _mm512_mul_pd(wideGain, _mm512_cvtps_pd(_mm256_loadu_ps(track + i)));
        const __m512d earlier = OverSilence ? _mm512_setzero_pd() : _mm512_cvtps_pd(_mm256_loadu_ps(mix + i));
        _mm256_storeu_ps(mix + i, _mm512_cvtpd_ps(_mm512_add_pd(earlier, product)));
    }
    (OverSilence ? mixIntoSilence : mixInto)(mix + i, track + i, count - i, gain);
}
#pragma GCC diagnostic pop

bool takesAvx512()
{
    static const bool takes = __builtin_cpu_supports("avx512f");
    return takes;
}

void mixIn(float* mix, const float* track, std::int32_t count, double gain)
{
    (takesAvx512() ? mixInAvx512<false> : mixInto)(mix, track, count, gain);
}

void mixInOverSilence(float* mix, const float* track, std::int32_t count, double gain)
{
    (takesAvx512() ? mixInAvx512<true> : mixIntoSilence)(mix, track, count, gain);
}
#else
void mixIn(float* mix, const float* track, std::int32_t count, double gain)
{
    mixInto(mix, track, count, gain);
}

void mixInOverSilence(float* mix, const float* track, std::int32_t count, double gain)
{
    mixIntoSilence(mix, track, count, gain);
}
#endif

// track[i - begin] is the track's sample i.
void mixSamples(const float* track, std::int32_t begin, std::int32_t end, double gain)
{
    mixInto(MixBuffer + begin, track, end - begin, gain);
}

void replaceNegativeZeros(float* mix, std::int32_t begin, std::int32_t end)
{
    for (std::int32_t i = begin; i < end; ++i) {
        if (isNegativeZero(mix[i])) {
            mix[i] = 0.0f;
        }
    }
}

// Rarely any: a mix only holds a -0.0 where a decaying tail rounded to it.
// So the samples are only read, a group at a time, and written where a
// group holds one.
void replaceNegativeZerosIn(float* mix, std::int32_t begin, std::int32_t end)
{
    constexpr std::int32_t Group = 16;
    std::int32_t i = begin;
    for (; i + Group <= end; i += Group) {
        bool anyNegativeZero = false;
        for (std::int32_t k = 0; k < Group; ++k) {
            anyNegativeZero |= isNegativeZero(mix[i + k]);
        }
        if (anyNegativeZero) {
            replaceNegativeZeros(mix, i, i + Group);
        }
    }
    replaceNegativeZeros(mix, i, end);
}

} // namespace

void mixSamplesInto(float* mix, const float* track, std::int32_t count, float gain)
{
    mixIn(mix, track, count, gain);
}

void mixSamplesIntoSilence(float* mix, const float* track, std::int32_t count, float gain)
{
    mixInOverSilence(mix, track, count, gain);
}

void mixSilenceInto(float* mix, std::int32_t count, float gain)
{
    const double silentProduct = static_cast<double>(gain) * 0.0;
    if (bitsOf(silentProduct) == bitsOf(-0.0)) {
        return;
    }
    if (silentProduct != silentProduct) {
        for (std::int32_t i = 0; i < count; ++i) {
            mix[i] = static_cast<float>(static_cast<double>(mix[i]) + silentProduct);
        }
        return;
    }
    replaceNegativeZerosIn(mix, 0, count);
}

void mixFrames(const float* track, std::int32_t first, std::int32_t last, float gain)
{
    mixSamples(track, 2 * first, 2 * last, gain);
}

void mixTrack(float gain)
{
    TrackSpan = WholeBuffer;
    MixSpan = WholeBuffer;
    mixSamples(TrackBuffer, 0, SND_BUFFER_SAMPLES, gain);
}

void mixSilentSamples(std::int32_t begin, std::int32_t end, float gain)
{
    const double silentProduct = static_cast<double>(gain) * 0.0;
    if (bitsOf(silentProduct) == bitsOf(-0.0)) {
        return; // x + -0.0 is x, for every x
    }
    if (silentProduct != silentProduct) {
        // NaN, and so is every sum: the +0.0 outside the mix's span too.
        MixSpan = unite(MixSpan, {begin, end});
        for (std::int32_t i = begin; i < end; ++i) {
            MixBuffer[i] = static_cast<float>(static_cast<double>(MixBuffer[i]) + silentProduct);
        }
        return;
    }
    // x + +0.0 is x, but for -0.0, whose sum is +0.0.
    const SampleSpan span = clip(MixSpan, begin, end);
    replaceNegativeZerosIn(MixBuffer, span.begin, span.end);
}
