#pragma once

#include <cstdint>

// The double-precision sine of many arguments at a time, in the widest
// vector lanes the processor offers, chosen once at run time, so that the
// program itself is built for any x86-64. Every sine of the instruments is
// rounded to single precision before it reaches the sound (channel 1's
// detune sine after its subtraction), and the lanes' sine, within one unit
// in the last place of the double, gives the same single as the C library's
// on every argument the tests put to it: the built-in piece's and every
// example song's. The scalar path is the C library's sine itself.

/// The ways of computing the sines, widest first.
enum class SinePath {
    Avx512, ///< eight lanes, AVX-512F
    Avx2,   ///< four lanes, AVX2 with fused multiply-add
    Sse2,   ///< two lanes, SSE2
    Scalar, ///< the C library's sine, one argument at a time
};

inline constexpr SinePath AllSinePaths[] = {SinePath::Avx512, SinePath::Avx2, SinePath::Sse2, SinePath::Scalar};

/// "AVX-512", "AVX2", "SSE2" or "scalar".
const char* sinePathName(SinePath path);

/// Whether this build has the path and this processor (and its system) can
/// run it. Always true of the scalar path.
bool canRunSinePath(SinePath path);

/// The path the render takes: the widest one that can run, unless
/// useSinePath chose another.
SinePath activeSinePath();

/// Makes the render take `path`, one that canRunSinePath accepts; for tests
/// and benchmarks.
void useSinePath(SinePath path);

/// out[i] = sin(x[i]) for i from 0 to count - 1, on `path` (one that can
/// run). x: radians, each of magnitude below 15, where every lane takes the
/// same reduction of its argument whatever the others hold.
void sinesOn(SinePath path, const double* x, double* out, std::int32_t count);

/// out[i] = single(sin(x[i])) on the active path; x as for sinesOn.
void roundedSines(const double* x, float* out, std::int32_t count);

/// out[i] = single(minuend[i] - sin(x[i])) on the active path: the sine
/// enters the difference in double precision and is not rounded first.
void roundedSineDifferences(const float* minuend, const double* x, float* out, std::int32_t count);

/// Called with the arguments of every call of the two rounded forms, before
/// they are computed; `minuend` is null for roundedSines. For tests that
/// collect every sine the render takes.
using SineWatcher = void (*)(const double* x, const float* minuend, std::int32_t count);

/// Installs `watcher`, or none for null.
void watchSines(SineWatcher watcher);
