// The sine in 4 lanes. This file alone is compiled for AVX2 and FMA, and
// holds nothing that another file could share: no inline function of a
// header is emitted here, so none built for AVX2 and FMA can stand in for the
// portable one elsewhere.

#include <sleef.h>

#include "synth/sine_kernels.h"

void sinesAvx2(const double* x, double* out, std::int32_t count)
{
    std::int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        _mm256_storeu_pd(out + i, Sleef_sind4_u10avx2(_mm256_loadu_pd(x + i)));
    }
    if (i < count) {
        // The last few through the same lanes, the unused ones on zero.
        double lastX[4] = {};
        double lastOut[4];
        for (std::int32_t k = 0; k < count - i; ++k) {
            lastX[k] = x[i + k];
        }
        _mm256_storeu_pd(lastOut, Sleef_sind4_u10avx2(_mm256_loadu_pd(lastX)));
        for (std::int32_t k = 0; k < count - i; ++k) {
            out[i + k] = lastOut[k];
        }
    }
}
