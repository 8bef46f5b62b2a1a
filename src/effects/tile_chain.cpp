#include "effects/tile_chain.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "effects/one_pole_filters.h"
#include "effects/track_frames.h"
#include "sound/float_bits.h"
#include "sound/simd128_samples.h"
#include "sound/vector_clones.h"

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

// The output of a stage is +0.0 on [from, ...) while its input stays silent,
// once what it reads back is: an echo its last delay frames, a filter its
// last frame.
std::int32_t lagOf(const TileStage& stage)
{
    return stage.operation.kind == ChainStage::Echo ? stage.operation.delay : 1;
}

bool isQuiet(const TileStage& stage, std::int32_t frame)
{
    return stage.soundEnd <= frame - lagOf(stage);
}

// y = single(gain * earlier + x), each sample on its own: what the ring
// holds is the output of `delay` frames before, which the new output
// replaces.
WAVE_WIDEST_LANES
void echoThroughRing(float* __restrict frame, float* __restrict ring, std::size_t count, double gain)
{
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    for (; i + 4 <= count; i += 4) {
        const v128_t y = roundedSamples(gain * widenSamples(ring + i) + widenSamples(frame + i));
        wasm_v128_store(ring + i, y);
        wasm_v128_store(frame + i, y);
    }
#endif
    for (; i < count; ++i) {
        const auto y = static_cast<float>(gain * ring[i] + frame[i]);
        ring[i] = y;
        frame[i] = y;
    }
}

// The same for input +0.0, where the sum keeps +0.0 from a product of -0.0
// as the recursion does.
WAVE_WIDEST_LANES
void echoSilenceThroughRing(float* __restrict frame, float* __restrict ring, std::size_t count, double gain)
{
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    const WideSamples silence = {wasm_f64x2_splat(0.0), wasm_f64x2_splat(0.0)};
    for (; i + 4 <= count; i += 4) {
        const v128_t y = roundedSamples(gain * widenSamples(ring + i) + silence);
        wasm_v128_store(ring + i, y);
        wasm_v128_store(frame + i, y);
    }
#endif
    for (; i < count; ++i) {
        const auto y = static_cast<float>(gain * ring[i] + 0.0f);
        ring[i] = y;
        frame[i] = y;
    }
}

// Two echoes in a row over input that sounds, in one pass: the first's
// output goes on into the second, each sample as the two passes one after
// the other give it.
WAVE_WIDEST_LANES
void echoTwiceThroughRings(float* __restrict frame, float* __restrict first, float* __restrict second,
                           std::size_t count, double firstGain, double secondGain)
{
    std::size_t i = 0;
#if defined(__wasm_simd128__)
    for (; i + 4 <= count; i += 4) {
        const v128_t once = roundedSamples(firstGain * widenSamples(first + i) + widenSamples(frame + i));
        wasm_v128_store(first + i, once);
        const v128_t twice = roundedSamples(secondGain * widenSamples(second + i) + widenSamples(first + i));
        wasm_v128_store(second + i, twice);
        wasm_v128_store(frame + i, twice);
    }
#endif
    for (; i < count; ++i) {
        const auto once = static_cast<float>(firstGain * first[i] + frame[i]);
        first[i] = once;
        const auto twice = static_cast<float>(secondGain * second[i] + once);
        second[i] = twice;
        frame[i] = twice;
    }
}

#if defined(WAVE_VECTOR_CLONES) && defined(__x86_64__) && defined(__linux__) && defined(__GNUC__)
// echoTwiceThroughRings eight samples at a time in AVX-512's lanes, each
// sample's operations those of the loop above in the same order: each
// eight singles are widened straight from memory and rounded straight to
// it, where the compiler's own loop over sixteen takes them apart and puts
// them together in registers first. (GCC 12's intrinsics pass an undefined
// operand for the lanes a mask would keep, which it then warns of.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void echoTwiceInAvx512(float* __restrict frame, float* __restrict first,
                                                          float* __restrict second, std::size_t count,
                                                          double firstGain, double secondGain)
{
    const __m512d gainOne = _mm512_set1_pd(firstGain);
    const __m512d gainTwo = _mm512_set1_pd(secondGain);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m512d input = _mm512_cvtps_pd(_mm256_loadu_ps(frame + i));
        const __m256 once
            = _mm512_cvtpd_ps(_mm512_add_pd(_mm512_mul_pd(gainOne, _mm512_cvtps_pd(_mm256_loadu_ps(first + i))), input));
        _mm256_storeu_ps(first + i, once);
        const __m256 twice = _mm512_cvtpd_ps(
            _mm512_add_pd(_mm512_mul_pd(gainTwo, _mm512_cvtps_pd(_mm256_loadu_ps(second + i))), _mm512_cvtps_pd(once)));
        _mm256_storeu_ps(second + i, twice);
        _mm256_storeu_ps(frame + i, twice);
    }
    echoTwiceThroughRings(frame + i, first + i, second + i, count - i, firstGain, secondGain);
}
#pragma GCC diagnostic pop

bool takesAvx512()
{
    static const bool takes = __builtin_cpu_supports("avx512f");
    return takes;
}

void echoTwice(float* frame, float* first, float* second, std::size_t count, double firstGain, double secondGain)
{
    (takesAvx512() ? echoTwiceInAvx512 : echoTwiceThroughRings)(frame, first, second, count, firstGain, secondGain);
}
#else
void echoTwice(float* frame, float* first, float* second, std::size_t count, double firstGain, double secondGain)
{
    echoTwiceThroughRings(frame, first, second, count, firstGain, secondGain);
}
#endif

// Both echoes, where every frame lies past both delays.
void runEchoesTogether(TileStage& one, TileStage& two, std::int32_t first, std::int32_t last, float* frame)
{
    const std::int32_t delayOne = one.operation.delay;
    const std::int32_t delayTwo = two.operation.delay;
    for (std::int32_t n = first; n < last;) {
        const std::int32_t slotOne = n % delayOne;
        const std::int32_t slotTwo = n % delayTwo;
        const std::int32_t end = std::min({last, n + (delayOne - slotOne), n + (delayTwo - slotTwo)});
        echoTwice(frame + 2 * (n - first), one.ring + 2 * slotOne, two.ring + 2 * slotTwo,
                              2 * static_cast<std::size_t>(end - n), one.operation.parameter,
                              two.operation.parameter);
        n = end;
    }
}

// Frames before the delay are passed on unchanged, and kept as they are.
void runEcho(TileStage& stage, std::int32_t first, std::int32_t last, float* frame, bool sounds)
{
    const std::int32_t delay = stage.operation.delay;
    const double gain = stage.operation.parameter;
    for (std::int32_t n = first; n < last;) {
        const std::int32_t slot = n % delay;
        const std::int32_t end = std::min(last, n + (delay - slot));
        float* const out = frame + 2 * (n - first);
        float* const kept = stage.ring + 2 * slot;
        const auto samples = 2 * static_cast<std::size_t>(end - n);
        if (n < delay) {
            if (!sounds) {
                std::memset(out, 0, sizeof(float) * samples);
            }
            std::memcpy(kept, out, sizeof(float) * samples);
        } else if (sounds) {
            echoThroughRing(out, kept, samples, gain);
        } else {
            echoSilenceThroughRing(out, kept, samples, gain);
        }
        n = end;
    }
}

// Frame 0 is never changed; frame first - 1 is taken from where the last
// tile left it.
void runFilter(TileStage& stage, std::int32_t first, std::int32_t last, float* frame, bool sounds)
{
    const TrackFrames track{frame, first};
    std::memcpy(track.at(first - 1), stage.previous, sizeof stage.previous);
    std::int32_t start = first;
    if (first == 0) {
        if (!sounds) {
            std::memset(frame, 0, sizeof stage.previous);
        }
        start = 1;
    }
    const float k = stage.operation.parameter;
    if (start < last) {
        if (stage.operation.kind == ChainStage::HighBoost) {
            (sounds ? highBoostFrames : highBoostSilenceFrames)(track, start, last, k);
        } else {
            (sounds ? lowPassFrames : lowPassSilenceFrames)(track, start, last, k);
        }
    }
    std::memcpy(stage.previous, track.at(last - 1), sizeof stage.previous);
}

// One past the last frame of [first, last) at `frame` that holds anything
// but +0.0 on either side, or 0 when none does.
std::int32_t soundEndIn(const float* frame, std::int32_t first, std::int32_t last)
{
    for (std::int32_t n = last; n > first; --n) {
        std::uint64_t bits;
        std::memcpy(&bits, frame + 2 * (n - 1 - first), sizeof bits);
        if (bits != 0) {
            return n;
        }
    }
    return 0;
}

} // namespace

std::int32_t tileChainRingSamples(std::int32_t channel)
{
    const PostChain chain = postChainOf(channel);
    std::int32_t samples = 0;
    for (std::int32_t s = 0; s < chain.count; ++s) {
        if (chain.stages[s].kind == ChainStage::Echo) {
            samples += 2 * chain.stages[s].delay;
        }
    }
    return samples;
}

void startTileChain(TileChain& chain, std::int32_t channel, float* rings)
{
    const PostChain post = postChainOf(channel);
    chain.count = post.count;
    for (std::int32_t s = 0; s < post.count; ++s) {
        TileStage& stage = chain.stages[s];
        stage.operation = post.stages[s];
        stage.ring = nullptr;
        stage.previous[0] = 0.0f;
        stage.previous[1] = 0.0f;
        stage.soundEnd = 0;
        if (stage.operation.kind == ChainStage::Echo) {
            stage.ring = rings;
            rings += 2 * stage.operation.delay;
        }
    }
}

bool runTileChain(TileChain& chain, std::int32_t first, std::int32_t last, float* frame, bool sounds)
{
    std::int32_t s = 0;
    if (sounds && chain.count >= 2 && chain.stages[0].operation.kind == ChainStage::Echo
        && chain.stages[1].operation.kind == ChainStage::Echo
        && first >= std::max(chain.stages[0].operation.delay, chain.stages[1].operation.delay)) {
        runEchoesTogether(chain.stages[0], chain.stages[1], first, last, frame);
        chain.stages[0].soundEnd = last;
        chain.stages[1].soundEnd = last;
        s = 2;
    }
    for (; s < chain.count; ++s) {
        TileStage& stage = chain.stages[s];
        if (!sounds && isQuiet(stage, first)) {
            continue; // +0.0 in, +0.0 out, and the ring stays +0.0
        }
        if (stage.operation.kind == ChainStage::Echo) {
            runEcho(stage, first, last, frame, sounds);
        } else {
            runFilter(stage, first, last, frame, sounds);
        }
        stage.soundEnd = sounds ? last : std::max(stage.soundEnd, soundEndIn(frame, first, last));
        sounds = true;
    }
    return sounds;
}

bool tileChainIsQuiet(const TileChain& chain, std::int32_t frame)
{
    for (std::int32_t s = 0; s < chain.count; ++s) {
        if (!isQuiet(chain.stages[s], frame)) {
            return false;
        }
    }
    return true;
}

namespace {

// The largest magnitude among `count` samples; infinity where one is NaN.
// The magnitudes' bits order as the magnitudes do, NaN's above infinity's,
// and their largest is integer arithmetic, which the compiler puts in
// vector registers.
WAVE_WIDEST_LANES
double largestMagnitude(const float* samples, std::int32_t count)
{
    std::uint32_t largest = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        bits &= 0x7FFFFFFFu;
        largest = largest > bits ? largest : bits;
    }
    constexpr std::uint32_t InfinityBits = 0x7F800000u;
    return largest > InfinityBits ? HUGE_VAL : static_cast<double>(floatOfBits(largest));
}

} // namespace

double tileChainBound(const TileChain& chain)
{
    // Each bound is raised by a margin far above what the roundings to
    // single precision could add to it.
    constexpr double Margin = 1.001;
    double bound = 0.0; // of the stage's input: silence
    for (std::int32_t s = 0; s < chain.count; ++s) {
        const TileStage& stage = chain.stages[s];
        const double gain = std::fabs(static_cast<double>(stage.operation.parameter));
        if (gain >= 0.99) {
            return HUGE_VAL;
        }
        switch (stage.operation.kind) {
        case ChainStage::Echo:
            // |y| <= gain |y earlier| + |x|: below the larger of what the
            // ring holds and |x| / (1 - gain).
            bound = std::max(largestMagnitude(stage.ring, 2 * stage.operation.delay), bound / (1.0 - gain));
            break;
        case ChainStage::HighBoost:
            bound = std::max(largestMagnitude(stage.previous, 2), bound / (1.0 - gain));
            break;
        case ChainStage::LowPass:
            // Between the input and the last output.
            bound = std::max(largestMagnitude(stage.previous, 2), bound);
            break;
        }
        bound *= Margin;
    }
    return bound;
}
