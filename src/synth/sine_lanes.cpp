/*
 * Sends each batch of sines to one of several kernels, a kernel being a set of three function
 * pointers for one path. The functions that take a path look its kernel up on every call and leave
 * the active choice alone. Those without one go through a cached pointer, which the first use
 * fills with the widest path that can run, unless useSinePath has already set it.
 */
#include "synth/sine_lanes.h"

#include <cmath>

#include "synth/sine_kernels.h"

float librarySineSingle(double x)
{
    return static_cast<float>(std::sin(x));
}

float librarySineDifferenceSingle(float minuend, double x)
{
    // Only the finished difference is rounded. With minuend 0.5 and a sine of 0.5 + 2^-30 the
    // result is -2^-30; a sine rounded to single first would be 0.5 and give 0.
    return static_cast<float>(static_cast<double>(minuend) - std::sin(x));
}

namespace {

void scalarSines(const double* x, double* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = std::sin(x[i]);
    }
}

void scalarRoundedSines(const double* x, float* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = librarySineSingle(x[i]);
    }
}

void scalarRoundedSineDifferences(const float* minuend, const double* x, float* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = librarySineDifferenceSingle(minuend[i], x[i]);
    }
}

constexpr SineKernel ScalarSineKernel = {scalarSines, scalarRoundedSines, scalarRoundedSineDifferences};

#if WAVE_VECTOR_SINE
// The checks of the compiler's own library also ask whether the system
// saves the wide registers.
bool processorHas(SinePath path)
{
    // The checks below read data that this call fills in; a sine taken in a static constructor
    // could otherwise come before it is ready.
    __builtin_cpu_init();
    switch (path) {
    case SinePath::Avx512:
        return __builtin_cpu_supports("avx512f");
    case SinePath::Avx2:
        // The two are separate processor features, and this path's kernel uses both.
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case SinePath::Sse2:
        return __builtin_cpu_supports("sse2");
    case SinePath::Scalar:
        return true;
    case SinePath::Simd128:
        break;
    }
    return false;
}

const SineKernel& kernelOf(SinePath path)
{
    switch (path) {
    case SinePath::Avx512:
        return Avx512SineKernel;
    case SinePath::Avx2:
        return Avx2SineKernel;
    case SinePath::Sse2:
        return Sse2SineKernel;
    case SinePath::Scalar:
    case SinePath::Simd128:
        break;
    }
    // Simd128 has no kernel in this build and gets the scalar one. The x86 paths are returned
    // without asking the processor, so callers check canRunSinePath first.
    return ScalarSineKernel;
}
#elif WAVE_SIMD128_SINE
// A module built with SIMD loads only where the engine has it.
bool processorHas(SinePath path)
{
    return path == SinePath::Simd128 || path == SinePath::Scalar;
}

const SineKernel& kernelOf(SinePath path)
{
    return path == SinePath::Simd128 ? Simd128SineKernel : ScalarSineKernel;
}
#else
// A build without the vector sines (another processor, Windows): the C
// library's sine alone.
bool processorHas(SinePath path)
{
    return path == SinePath::Scalar;
}

const SineKernel& kernelOf(SinePath)
{
    return ScalarSineKernel;
}
#endif

SinePath widestPath()
{
    // The order of the list decides: with AVX2 and FMA but no AVX-512F, the first entry is refused
    // and Avx2 returned. Scalar ends each list and is accepted in every build.
    for (const SinePath path : AllSinePaths) {
        if (processorHas(path)) {
            return path;
        }
    }
    return SinePath::Scalar;
}

// Chosen at the first sine, not while the program starts.
bool Chosen = false;
SinePath Active = SinePath::Scalar;
const SineKernel* ActiveKernel = &ScalarSineKernel;
SineWatcher Watcher = nullptr;

const SineKernel& activeKernel()
{
    if (!Chosen) {
        useSinePath(widestPath());
    }
    return *ActiveKernel;
}

} // namespace

const char* sinePathName(SinePath path)
{
    switch (path) {
    case SinePath::Avx512:
        return "AVX-512";
    case SinePath::Avx2:
        return "AVX2";
    case SinePath::Sse2:
        return "SSE2";
    case SinePath::Simd128:
        return "SIMD128";
    case SinePath::Scalar:
        break;
    }
    return "scalar";
}

bool canRunSinePath(SinePath path)
{
    return processorHas(path);
}

SinePath activeSinePath()
{
    // Called for its side effect: before the first sine, Active would still read Scalar.
    activeKernel();
    return Active;
}

void useSinePath(SinePath path)
{
    // Keeps activeKernel from replacing this choice with the widest path later.
    Chosen = true;
    Active = path;
    ActiveKernel = &kernelOf(path);
}

void sinesOn(SinePath path, const double* x, double* out, std::int32_t count)
{
    kernelOf(path).sines(x, out, count);
}

void roundedSinesOn(SinePath path, const double* x, float* out, std::int32_t count)
{
    kernelOf(path).roundedSines(x, out, count);
}

void roundedSineDifferencesOn(SinePath path, const float* minuend, const double* x, float* out, std::int32_t count)
{
    kernelOf(path).roundedSineDifferences(minuend, x, out, count);
}

void roundedSines(const double* x, float* out, std::int32_t count)
{
    if (Watcher != nullptr) {
        Watcher(x, nullptr, count);
    }
    activeKernel().roundedSines(x, out, count);
}

void roundedSineDifferences(const float* minuend, const double* x, float* out, std::int32_t count)
{
    if (Watcher != nullptr) {
        // The watcher takes x before minuend, the reverse of this function's order.
        Watcher(x, minuend, count);
    }
    activeKernel().roundedSineDifferences(minuend, x, out, count);
}

void watchSines(SineWatcher watcher)
{
    Watcher = watcher;
}
