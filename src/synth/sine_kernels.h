#pragma once

#include <cstdint>

// The vector sines of each instruction set, each in a file of its own that
// is compiled for that set alone; call one only where the processor has it.
// Each takes its arguments as sinesOn does (src/synth/sine_lanes.h).

/// The three forms of one path.
struct SineKernel {
    /// out[i] = the path's sin(x[i]), for i from 0 to count - 1.
    void (*sines)(const double* x, double* out, std::int32_t count);
    /// out[i] = single(sin(x[i])) as the C library's sine gives it.
    void (*roundedSines)(const double* x, float* out, std::int32_t count);
    /// out[i] = single(minuend[i] - sin(x[i])) as the C library's sine gives it.
    void (*roundedSineDifferences)(const float* minuend, const double* x, float* out, std::int32_t count);
};

extern const SineKernel Avx512SineKernel;
extern const SineKernel Avx2SineKernel;
extern const SineKernel Sse2SineKernel;
extern const SineKernel Simd128SineKernel;

/// single(sin(x)) by the C library's sine: where a lane's double is in doubt.
float librarySineSingle(double x);

/// single(minuend - sin(x)) by the C library's sine.
float librarySineDifferenceSingle(float minuend, double x);
