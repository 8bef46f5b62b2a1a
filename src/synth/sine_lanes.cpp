#include "synth/sine_lanes.h"

#include <cmath>

#include "synth/sine_kernels.h"

namespace {

using SineKernel = void (*)(const double* x, double* out, std::int32_t count);

void scalarSines(const double* x, double* out, std::int32_t count)
{
    for (std::int32_t i = 0; i < count; ++i) {
        out[i] = std::sin(x[i]);
    }
}

#if WAVE_VECTOR_SINE
// The checks of the compiler's own library also ask whether the system
// saves the wide registers.
bool processorHas(SinePath path)
{
    __builtin_cpu_init();
    switch (path) {
    case SinePath::Avx512:
        return __builtin_cpu_supports("avx512f");
    case SinePath::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case SinePath::Sse2:
        return __builtin_cpu_supports("sse2");
    case SinePath::Scalar:
        break;
    }
    return true;
}

SineKernel kernelOf(SinePath path)
{
    switch (path) {
    case SinePath::Avx512:
        return sinesAvx512;
    case SinePath::Avx2:
        return sinesAvx2;
    case SinePath::Sse2:
        return sinesSse2;
    case SinePath::Scalar:
        break;
    }
    return scalarSines;
}
#else
// A build without the vector sines (another processor, Windows, the web):
// the C library's sine alone.
bool processorHas(SinePath path)
{
    return path == SinePath::Scalar;
}

SineKernel kernelOf(SinePath)
{
    return scalarSines;
}
#endif

SinePath widestPath()
{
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
SineKernel ActiveKernel = scalarSines;
SineWatcher Watcher = nullptr;

SineKernel activeKernel()
{
    if (!Chosen) {
        useSinePath(widestPath());
    }
    return ActiveKernel;
}

// The rounded forms go through the kernel a chunk at a time, the doubles
// staying in the first level of cache.
constexpr std::int32_t Chunk = 256;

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
    activeKernel();
    return Active;
}

void useSinePath(SinePath path)
{
    Chosen = true;
    Active = path;
    ActiveKernel = kernelOf(path);
}

void sinesOn(SinePath path, const double* x, double* out, std::int32_t count)
{
    kernelOf(path)(x, out, count);
}

namespace {

// The sines of x[0] to x[count - 1] on the active path, a chunk at a time,
// each handed to `take` with its index as soon as its chunk is done.
template <class Take>
void sinesInChunks(const double* x, std::int32_t count, Take take)
{
    const SineKernel kernel = activeKernel();
    double sines[Chunk];
    for (std::int32_t begin = 0; begin < count; begin += Chunk) {
        const std::int32_t n = count - begin < Chunk ? count - begin : Chunk;
        kernel(x + begin, sines, n);
        for (std::int32_t i = 0; i < n; ++i) {
            take(begin + i, sines[i]);
        }
    }
}

} // namespace

void roundedSines(const double* x, float* out, std::int32_t count)
{
    if (Watcher != nullptr) {
        Watcher(x, nullptr, count);
    }
    sinesInChunks(x, count, [out](std::int32_t i, double sine) { out[i] = static_cast<float>(sine); });
}

void roundedSineDifferences(const float* minuend, const double* x, float* out, std::int32_t count)
{
    if (Watcher != nullptr) {
        Watcher(x, minuend, count);
    }
    sinesInChunks(x, count, [minuend, out](std::int32_t i, double sine) {
        out[i] = static_cast<float>(static_cast<double>(minuend[i]) - sine);
    });
}

void watchSines(SineWatcher watcher)
{
    Watcher = watcher;
}
