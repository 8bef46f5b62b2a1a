#pragma once

#include <cstdint>

// The double-precision sine of many arguments at a time, in the widest
// vector lanes the processor offers, chosen once at run time, so that the
// program itself is built for any x86-64 (or, in the web module, for any
// WebAssembly engine with SIMD). Every sine of the instruments is rounded to
// single precision before it reaches the sound (channel 1's detune sine
// after its subtraction), and the rounded forms below give the very single
// that the C library's sine gives, on every path and for every argument:
// each path's sine lies within a few units in the last place of the C
// library's (sineErrorUnits), and a lane whose double lies so near a
// rounding boundary of its single (the midpoint between two singles) that
// the C library's could round the other way takes the C library's sine
// instead. That is the doubt's share of the spacing of singles, about one
// sine in two to four million: once in the built-in piece. The scalar path
// is the C library's sine itself.

/// The ways of computing the sines: those of x86-64, widest first; the C
/// library's; and WebAssembly's.
enum class SinePath {
    Avx512,  ///< eight lanes, AVX-512F
    Avx2,    ///< four lanes, AVX2 with fused multiply-add
    Sse2,    ///< two lanes, SSE2
    Scalar,  ///< the C library's sine, one argument at a time
    Simd128, ///< two lanes, WebAssembly's 128-bit SIMD
};

/// The paths of this kind of processor, widest first; the render takes the
/// first that can run.
#if defined(__wasm__)
inline constexpr SinePath AllSinePaths[] = {SinePath::Simd128, SinePath::Scalar};
#else
inline constexpr SinePath AllSinePaths[] = {SinePath::Avx512, SinePath::Avx2, SinePath::Sse2, SinePath::Scalar};
#endif

/// How far the path's own double may lie from the C library's sine: units
/// in the last place. SLEEF's (the x86-64 paths) and the C library's are
/// each within a unit of the exact sine, and within one of each other on
/// every argument the tests put to them; the WebAssembly lanes' own sine is
/// within two of the exact one (synth/sine_kernel_simd128.cpp). The tests
/// hold each path to its bound.
constexpr std::uint64_t sineErrorUnits(SinePath path)
{
    switch (path) {
    case SinePath::Scalar:
        return 0;
    case SinePath::Simd128:
        return 3;
    default:
        return 1;
    }
}

/// A lane's double is in doubt where it lies within SineDoubt times its own
/// magnitude of a rounding boundary of its single (for a difference, times
/// the sum of the sine's and the difference's magnitudes): 64 units in the
/// last place or more, many times any path's bound.
inline constexpr double SineDoubt = 0x1p-46;
static_assert(SineDoubt >= 16 * 0x1p-52 * static_cast<double>(sineErrorUnits(SinePath::Simd128)));

/// "AVX-512", "AVX2", "SSE2", "scalar" or "SIMD128".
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
/// run), the path's own double, before any check. x: radians, each of
/// magnitude below 15 (every instrument's are), where every lane takes the
/// same reduction of its argument whatever the others hold.
void sinesOn(SinePath path, const double* x, double* out, std::int32_t count);

/// out[i] = single(sin(x[i])) with the C library's sine, on `path`: the
/// path's lanes, each in doubt taking the C library's; x as for sinesOn.
void roundedSinesOn(SinePath path, const double* x, float* out, std::int32_t count);

/// out[i] = single(minuend[i] - sin(x[i])) with the C library's sine, on
/// `path`: the sine enters the difference in double precision and is not
/// rounded first; in doubt as roundedSinesOn.
void roundedSineDifferencesOn(SinePath path, const float* minuend, const double* x, float* out, std::int32_t count);

/// roundedSinesOn on the active path.
void roundedSines(const double* x, float* out, std::int32_t count);

/// roundedSineDifferencesOn on the active path.
void roundedSineDifferences(const float* minuend, const double* x, float* out, std::int32_t count);

/// Called with the arguments of every call of the two rounded forms on the
/// active path, before they are computed; `minuend` is null for
/// roundedSines. For tests that collect every sine the render takes.
using SineWatcher = void (*)(const double* x, const float* minuend, std::int32_t count);

/// Installs `watcher`, or none for null.
void watchSines(SineWatcher watcher);
