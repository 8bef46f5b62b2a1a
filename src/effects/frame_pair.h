#pragma once

#include <cstdint>
#include <cstring>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// A frame's two sides as one value, for the recursions that run frame by
// frame: the left and the right side are separate signals that go through
// the same operations, so they are carried side by side as the two lanes of
// a pair, which the processor works on in one register. Each lane's
// arithmetic is exactly that of its side on its own.

/// The two samples of a frame, left then right, single precision.
using FramePair = float __attribute__((vector_size(8)));

/// The same widened to double precision, exactly.
using WidePair = double __attribute__((vector_size(16)));

inline FramePair loadFrame(const float* frame)
{
    FramePair pair;
    std::memcpy(&pair, frame, sizeof pair);
    return pair;
}

inline void storeFrame(float* frame, FramePair pair)
{
    std::memcpy(frame, &pair, sizeof pair);
}

inline WidePair widen(FramePair pair)
{
    return __builtin_convertvector(pair, WidePair);
}

/// Each lane rounded to the nearest single, ties to even: in WebAssembly's
/// lanes in one instruction, which the compiler's own conversion takes two
/// for.
inline FramePair roundToSingle(WidePair pair)
{
#if defined(__wasm_simd128__)
    const v128_t rounded = wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(pair));
    FramePair singles;
    std::memcpy(&singles, &rounded, sizeof singles);
    return singles;
#else
    return __builtin_convertvector(pair, FramePair);
#endif
}

/// Both lanes equal to the bit.
inline bool sameBits(FramePair a, FramePair b)
{
    std::uint64_t bitsA;
    std::uint64_t bitsB;
    std::memcpy(&bitsA, &a, sizeof bitsA);
    std::memcpy(&bitsB, &b, sizeof bitsB);
    return bitsA == bitsB;
}
