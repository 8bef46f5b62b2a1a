// The sine in 2 lanes of SSE2, which every x86-64 processor has: this file
// needs no flags of its own.

#include <sleef.h>

#include "synth/sine_kernels.h"

void sinesSse2(const double* x, double* out, std::int32_t count)
{
    std::int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        _mm_storeu_pd(out + i, Sleef_sind2_u10sse2(_mm_loadu_pd(x + i)));
    }
    if (i < count) {
        // The last few through the same lanes, the unused ones on zero.
        double lastX[2] = {};
        double lastOut[2];
        for (std::int32_t k = 0; k < count - i; ++k) {
            lastX[k] = x[i + k];
        }
        _mm_storeu_pd(lastOut, Sleef_sind2_u10sse2(_mm_loadu_pd(lastX)));
        for (std::int32_t k = 0; k < count - i; ++k) {
            out[i + k] = lastOut[k];
        }
    }
}
