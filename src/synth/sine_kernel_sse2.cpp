// The sine in 2 lanes of SSE2, SLEEF's, which every x86-64 processor has:
// this file needs no flags of its own.

#include <emmintrin.h>
#include <sleef.h>

#include "synth/sine_kernel_lanes.h"

namespace {

struct Sse2Lanes {
    static constexpr std::int32_t Width = 2;
    using Doubles = __m128d;
    static Doubles load(const double* x) { return _mm_loadu_pd(x); }
    static void store(double* out, Doubles v) { _mm_storeu_pd(out, v); }
    // Two singles are the low 64 bits of a register.
    static Doubles loadSingles(const float* x)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x))));
    }
    using Singles = __m128; // the low two lanes
    static Singles rounded(Doubles v) { return _mm_cvtpd_ps(v); }
    static void storeSingles(float* out, Singles v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(v));
    }
    static Doubles magnitude(Doubles v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
    static Doubles sine(Doubles x) { return Sleef_sind2_u10sse2(x); }
    static unsigned differ(Singles a, Singles b)
    {
        const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b));
        return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(same))) & 0x3u;
    }
};

} // namespace

const SineKernel Sse2SineKernel = SineLoops<Sse2Lanes>::Kernel;
