#include "output/pcm16.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sound/simd128_samples.h"
#include "sound/sound_buffers.h"
#include "sound/vector_clones.h"

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

std::int16_t pcmWord(float sample)
{
    const double product = static_cast<double>(sample) * 32767.0;
    const bool fits = product > -2147483649.0 && product < 2147483648.0;
    const auto truncated = fits ? static_cast<std::int32_t>(product) : INT32_MIN;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncated));
}

// The same storage seen as floats and as words: bytes are copied, so
// neither view is read through a pointer of the other type.
unsigned char* const MixBytes = reinterpret_cast<unsigned char*>(MixBuffer);

void convertSample(std::int32_t i)
{
    float sample;
    std::memcpy(&sample, MixBytes + 4 * static_cast<std::size_t>(i), sizeof sample);
    const std::int16_t word = pcmWord(sample);
    std::memcpy(MixBytes + 2 * static_cast<std::size_t>(i), &word, sizeof word);
}

// Samples [begin, end) in groups of eight: a group's words, at bytes 2i to
// 2i + 15, lie wholly before its samples at 4i once i is 8 or more, and over
// samples that earlier groups have read, so each group is read whole, then
// written whole, and the compiler can keep it in vector registers.
void convertSamples(std::int32_t begin, std::int32_t end)
{
    constexpr std::int32_t Group = 8;
    std::int32_t i = begin;
    for (; i < end && i < Group; ++i) {
        convertSample(i);
    }
    for (; i + Group <= end; i += Group) {
        float samples[Group];
        std::int16_t words[Group];
        std::memcpy(samples, MixBytes + 4 * static_cast<std::size_t>(i), sizeof samples);
        for (std::int32_t k = 0; k < Group; ++k) {
            words[k] = pcmWord(samples[k]);
        }
        std::memcpy(MixBytes + 2 * static_cast<std::size_t>(i), words, sizeof words);
    }
    for (; i < end; ++i) {
        convertSample(i);
    }
}

} // namespace

void convertToPcm16()
{
    const SampleSpan sound = MixSpan;
    if (isEmpty(sound)) {
        return; // every byte is zero, and so is every word
    }
    convertSamples(sound.begin, sound.end);
    // A sample outside the span is +0.0 and its word is zero: that word
    // needs writing only where its bytes still hold half of a sample of the
    // span, which is from word 2 * begin to word 2 * end.
    const SampleSpan staleHalves = clip({2 * sound.begin, 2 * sound.end}, sound.end, SND_BUFFER_SAMPLES);
    if (!isEmpty(staleHalves)) {
        std::memset(MixBytes + 2 * static_cast<std::size_t>(staleHalves.begin), 0,
                    2 * static_cast<std::size_t>(staleHalves.end - staleHalves.begin));
    }
    MixSpan = {sound.begin / 2, sound.end};
}

namespace {

#if defined(__wasm_simd128__)
// Two products' words in WebAssembly's lanes: the lanes' truncation
// saturates, which gives the processor's own conversion everywhere but
// from 2^31 up, where that gives -2^31 and so the word 0; a NaN gives 0 as
// well. The two 32-bit results in lanes 0 and 1.
v128_t truncatedProducts(v128_t samples)
{
    const v128_t products = wasm_f64x2_mul(samples, wasm_f64x2_splat(32767.0));
    const v128_t truncated = wasm_i32x4_trunc_sat_f64x2_zero(products);
    const v128_t beyond = wasm_f64x2_ge(products, wasm_f64x2_splat(2147483648.0));
    return wasm_v128_andnot(truncated, wasm_i32x4_shuffle(beyond, beyond, 0, 2, 4, 6));
}
#endif

// Each sample's word, one group of eight after the other: the reference of
// the conversion, and its path wherever no faster one is built.
WAVE_WIDEST_LANES
void convertSamplesToWords(const float* mix, unsigned char* words, std::int32_t samples)
{
    constexpr std::int32_t Group = 8;
    std::int32_t i = 0;
#if defined(__wasm_simd128__)
    for (; i + 4 <= samples; i += 4) {
        const WideSamples wide = widenSamples(mix + i);
        const v128_t four = wasm_i32x4_shuffle(truncatedProducts(wide.low), truncatedProducts(wide.high), 0, 1, 4, 5);
        // The low 16 bits of each, as the words keep them.
        const v128_t packed = wasm_i8x16_shuffle(four, four, 0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 4, 5, 8, 9, 12, 13);
        wasm_v128_store64_lane(words + 2 * static_cast<std::size_t>(i), packed, 0);
    }
#endif
    for (; i + Group <= samples; i += Group) {
        std::int16_t group[Group];
        for (std::int32_t k = 0; k < Group; ++k) {
            group[k] = pcmWord(mix[i + k]);
        }
        std::memcpy(words + 2 * static_cast<std::size_t>(i), group, sizeof group);
    }
    for (; i < samples; ++i) {
        const std::int16_t word = pcmWord(mix[i]);
        std::memcpy(words + 2 * static_cast<std::size_t>(i), &word, sizeof word);
    }
}

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
// Sixteen samples at a time in AVX-512's lanes. The processor's truncation
// gives -2^31 for a product beyond a 32-bit integer and for NaN, which is
// pcmWord's own fallback, and its narrowing keeps the low 16 bits: so every
// word is pcmWord's, without the range test that the compiler needs for
// C++'s conversion. (GCC 12's intrinsics pass an undefined operand for the
// lanes a mask would keep, which it then warns of.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void convertSamplesInAvx512(const float* mix, unsigned char* words,
                                                               std::int32_t samples)
{
    constexpr std::int32_t Group = 16;
    const __m512d scale = _mm512_set1_pd(32767.0);
    std::int32_t i = 0;
    for (; i + Group <= samples; i += Group) {
        const __m512 group = _mm512_loadu_ps(mix + i);
        const __m512d low = _mm512_mul_pd(_mm512_cvtps_pd(_mm512_castps512_ps256(group)), scale);
        const __m512d high = _mm512_mul_pd(
            _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(group), 1))), scale);
        const __m512i truncated
            = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low)), _mm512_cvttpd_epi32(high), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(words + 2 * static_cast<std::size_t>(i)),
                            _mm512_cvtepi32_epi16(truncated));
    }
    convertSamplesToWords(mix + i, words + 2 * static_cast<std::size_t>(i), samples - i);
}
#pragma GCC diagnostic pop

bool takesAvx512()
{
    static const bool takes = __builtin_cpu_supports("avx512f");
    return takes;
}
#endif

} // namespace

void convertFramesToPcm16(const float* mix, std::int32_t first, std::int32_t frames)
{
    unsigned char* const words = MixBytes + 4 * static_cast<std::size_t>(first);
#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
    if (takesAvx512()) {
        convertSamplesInAvx512(mix, words, 2 * frames);
        return;
    }
#endif
    convertSamplesToWords(mix, words, 2 * frames);
}

const std::int16_t* pcmWords()
{
    return reinterpret_cast<const std::int16_t*>(MixBytes);
}
