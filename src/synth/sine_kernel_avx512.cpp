// The sine in 8 lanes. This file alone is compiled for AVX-512F, and
// holds nothing that another file could share: no inline function of a
// header is emitted here, so none built for AVX-512F can stand in for the
// portable one elsewhere.

#include <sleef.h>

#include "synth/sine_kernels.h"

void sinesAvx512(const double* x, double* out, std::int32_t count)
{
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm512_storeu_pd(out + i, Sleef_sind8_u10avx512f(_mm512_loadu_pd(x + i)));
    }
    if (i < count) {
        // The last few through the same lanes, the unused ones on zero.
        double lastX[8] = {};
        double lastOut[8];
        for (std::int32_t k = 0; k < count - i; ++k) {
            lastX[k] = x[i + k];
        }
        _mm512_storeu_pd(lastOut, Sleef_sind8_u10avx512f(_mm512_loadu_pd(lastX)));
        for (std::int32_t k = 0; k < count - i; ++k) {
            out[i + k] = lastOut[k];
        }
    }
}
