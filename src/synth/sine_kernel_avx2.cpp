// The sine in 4 lanes, SLEEF's. This file alone is compiled for AVX2 and
// FMA, and holds nothing that another file could share (see
// synth/sine_kernel_lanes.h).

#include <immintrin.h>
#include <sleef.h>

#include "synth/sine_kernel_lanes.h"

namespace {

struct Avx2Lanes {
    static constexpr std::int32_t Width = 4;
    using Doubles = __m256d;
    static Doubles load(const double* x) { return _mm256_loadu_pd(x); }
    static void store(double* out, Doubles v) { _mm256_storeu_pd(out, v); }
    static Doubles loadSingles(const float* x) { return _mm256_cvtps_pd(_mm_loadu_ps(x)); }
    using Singles = __m128;
    static Singles rounded(Doubles v) { return _mm256_cvtpd_ps(v); }
    static void storeSingles(float* out, Singles v) { _mm_storeu_ps(out, v); }
    static Doubles magnitude(Doubles v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
    static Doubles sine(Doubles x) { return Sleef_sind4_u10avx2(x); }
    static unsigned differ(Singles a, Singles b)
    {
        const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
        return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same))) & 0xFu;
    }
};

} // namespace

const SineKernel Avx2SineKernel = SineLoops<Avx2Lanes>::Kernel;
