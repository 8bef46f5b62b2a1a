// The sine in 8 lanes, SLEEF's. This file alone is compiled for AVX-512F
// (which brings AVX2 with it), and holds nothing that another file could
// share (see synth/sine_kernel_lanes.h).

#include <immintrin.h>
#include <sleef.h>

#include "synth/sine_kernel_lanes.h"

namespace {

// The conversions take all eight lanes through a mask, which gives the same
// instruction as the plain form without the undefined register that GCC 12
// warns of.
constexpr __mmask8 AllLanes = 0xFF;

struct Avx512Lanes {
    static constexpr std::int32_t Width = 8;
    using Doubles = __m512d;
    static Doubles load(const double* x) { return _mm512_loadu_pd(x); }
    static void store(double* out, Doubles v) { _mm512_storeu_pd(out, v); }
    static Doubles loadSingles(const float* x) { return _mm512_maskz_cvtps_pd(AllLanes, _mm256_loadu_ps(x)); }
    using Singles = __m256;
    static Singles rounded(Doubles v) { return _mm512_maskz_cvtpd_ps(AllLanes, v); }
    static void storeSingles(float* out, Singles v) { _mm256_storeu_ps(out, v); }
    static Doubles magnitude(Doubles v) { return _mm512_abs_pd(v); }
    static Doubles sine(Doubles x) { return Sleef_sind8_u10avx512f(x); }
    static unsigned differ(Singles a, Singles b)
    {
        const __m256i same = _mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b));
        return ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(same))) & 0xFFu;
    }
};

} // namespace

const SineKernel Avx512SineKernel = SineLoops<Avx512Lanes>::Kernel;
