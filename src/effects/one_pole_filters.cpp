#include "effects/one_pole_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(__wasm__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "effects/frame_pair.h"
#include "sound/sound_buffers.h"

// A one-pole recursion is serial: each frame waits for the one before, so one
// side runs at the latency of its few roundings, about 12 cycles a frame,
// however fast the machine could otherwise go. But it forgets where it
// started: two runs over the same input from different values draw closer
// by the factor k each frame and, once within rounding of each other, give
// the same single-precision values from then on. So a stretch is cut into
// segments that run side by side, each started from where a short run-in
// over the frames just before it leads; a segment's run-in is right when it
// ends on the very value that the segment before it ends on, bit for bit,
// and then every value of the segment is the serial pass's own. A segment
// whose run-in is not right is filtered again from the true value, out of a
// copy of its input kept for that, until it meets the values already there.
// The result is the serial pass's to the bit, whatever the input.

namespace {

constexpr std::int32_t Segments = 8;
constexpr std::int32_t RunIn = 32;              // frames, far more than the chains need to meet
constexpr std::int32_t StretchFrames = FilterStepFrames;
constexpr std::int32_t ShortestSegment = 4 * RunIn; // below this, the serial pass is faster

// The input of the stretch being filtered, interleaved as in TrackBuffer.
float StretchInput[2 * StretchFrames];

// A frame's two sides in a register, widened exactly and rounded back, each
// lane on its own. On x86-64 they lie in the low half of an SSE register,
// loaded and stored as one 64-bit word and converted two at a time, which
// the compiler does not do for its own vectors of two singles: it takes
// those one side at a time, which doubles the work of every frame.
#if defined(__SSE2__) && !defined(__wasm__)
using Sides = __m128;
using WideSides = __m128d;

Sides loadSides(const float* frame)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u*>(frame)));
}

void storeSides(float* frame, Sides sides)
{
    _mm_storel_epi64(reinterpret_cast<__m128i_u*>(frame), _mm_castps_si128(sides));
}

WideSides widenSides(Sides sides)
{
    return _mm_cvtps_pd(sides);
}

Sides roundSides(WideSides wide)
{
    return _mm_cvtpd_ps(wide);
}

bool sameSides(Sides a, Sides b)
{
    return _mm_cvtsi128_si64(_mm_castps_si128(a)) == _mm_cvtsi128_si64(_mm_castps_si128(b));
}
#elif defined(__wasm_simd128__)
// In WebAssembly's lanes the same way: the frame in lanes 0 and 1 of a
// register, the other two +0.0, so that one instruction widens the two
// sides and one rounds them; the compiler takes two of each for a pair of
// its own.
using Sides = v128_t;
using WideSides = WidePair;

Sides loadSides(const float* frame)
{
    return wasm_v128_load64_zero(frame);
}

void storeSides(float* frame, Sides sides)
{
    wasm_v128_store64_lane(frame, sides, 0);
}

WideSides widenSides(Sides sides)
{
    return reinterpret_cast<WideSides>(wasm_f64x2_promote_low_f32x4(sides));
}

Sides roundSides(WideSides wide)
{
    return wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(wide));
}

bool sameSides(Sides a, Sides b)
{
    return wasm_i64x2_extract_lane(a, 0) == wasm_i64x2_extract_lane(b, 0);
}
#else
using Sides = FramePair;
using WideSides = WidePair;

Sides loadSides(const float* frame)
{
    return loadFrame(frame);
}

void storeSides(float* frame, Sides sides)
{
    storeFrame(frame, sides);
}

WideSides widenSides(Sides sides)
{
    return widen(sides);
}

Sides roundSides(WideSides wide)
{
    return roundToSingle(wide);
}

bool sameSides(Sides a, Sides b)
{
    return sameBits(a, b);
}
#endif

// Both sides of a frame at once, each lane on its own.
struct LowPassStep {
    WideSides k;
    Sides operator()(Sides x, Sides previous) const
    {
        const WideSides current = widenSides(x);
        return roundSides(current + k * (widenSides(previous) - current));
    }
};

struct HighBoostStep {
    WideSides k;
    Sides operator()(Sides x, Sides previous) const
    {
        return roundSides(widenSides(x) - k * widenSides(previous));
    }
};

// One frame after the other. On silent input the frames are not read: past
// the end of its input a filter only decays, within a few hundred frames.
template <bool SilentInput = false, class Step>
void filterSerially(TrackFrames track, std::int32_t first, std::int32_t last, Step step)
{
    Sides y = loadSides(track.at(first - 1));
    for (std::int32_t frame = first; frame < last; ++frame) {
        y = step(SilentInput ? Sides{} : loadSides(track.at(frame)), y);
        storeSides(track.at(frame), y);
    }
}

// Filters the frames [first, last) again from the true values before them,
// reading the input from StretchInput (which starts at frame `stretch`),
// until both sides meet what is already there.
template <class Step>
void refilterUntilMet(TrackFrames track, std::int32_t stretch, std::int32_t first, std::int32_t last, Step step)
{
    Sides y = loadSides(track.at(first - 1));
    for (std::int32_t frame = first; frame < last; ++frame) {
        y = step(loadSides(StretchInput + 2 * (frame - stretch)), y);
        if (sameSides(loadSides(track.at(frame)), y)) {
            return;
        }
        storeSides(track.at(frame), y);
    }
}

template <class Step>
void filterStretch(TrackFrames track, std::int32_t first, std::int32_t last, Step step)
{
    const std::int32_t length = (last - first) / Segments;
    if (length < ShortestSegment) {
        filterSerially(track, first, last, step);
        return;
    }
    // The first segment starts from the true value and is never filtered
    // again, so its input need not be kept; the run-ins of the others read
    // the end of it.
    const std::int32_t kept = length - RunIn;
    std::memcpy(StretchInput + 2 * kept, track.at(first + kept),
                sizeof(float) * 2 * static_cast<std::size_t>(last - first - kept));

    // One pair per segment, which the compiler keeps in a register of its own.
    Sides y[Segments];
    y[0] = loadSides(track.at(first - 1));
    // The run-ins, side by side like the segments: each is as serial as the
    // filter itself.
    for (std::int32_t s = 1; s < Segments; ++s) {
        y[s] = Sides{};
    }
    for (std::int32_t j = 0; j < RunIn; ++j) {
#pragma GCC unroll 8
        for (std::int32_t s = 1; s < Segments; ++s) {
            y[s] = step(loadSides(StretchInput + 2 * (s * length - RunIn + j)), y[s]);
        }
    }
    Sides ranIn[Segments];
    std::memcpy(ranIn, y, sizeof y);

    for (std::int32_t j = 0; j < length; ++j) {
#pragma GCC unroll 8
        for (std::int32_t s = 0; s < Segments; ++s) {
            float* frame = track.at(first + s * length + j);
            y[s] = step(loadSides(frame), y[s]);
            storeSides(frame, y[s]);
        }
    }

    for (std::int32_t s = 1; s < Segments; ++s) {
        const std::int32_t start = first + s * length;
        if (!sameSides(loadSides(track.at(start - 1)), ranIn[s])) {
            refilterUntilMet(track, first, start, start + length, step);
        }
    }
    filterSerially(track, first + Segments * length, last, step);
}

template <class Step>
void filterFrames(TrackFrames track, std::int32_t first, std::int32_t last, Step step)
{
    for (std::int32_t stretch = first; stretch < last; stretch += StretchFrames) {
        filterStretch(track, stretch, std::min(last, stretch + StretchFrames), step);
    }
}

} // namespace

void lowPassFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterFrames(track, first, last, LowPassStep{WideSides{k, k}});
}

void highBoostFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterFrames(track, first, last, HighBoostStep{WideSides{k, k}});
}

void lowPassSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterSerially<true>(track, first, last, LowPassStep{WideSides{k, k}});
}

void highBoostSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterSerially<true>(track, first, last, HighBoostStep{WideSides{k, k}});
}

void lowPassTrack(float k)
{
    TrackSpan = WholeBuffer;
    lowPassFrames(wholeTrackBuffer(), 1, SND_BUFFER_FRAMES, k);
}

void highBoostTrack(float k)
{
    TrackSpan = WholeBuffer;
    highBoostFrames(wholeTrackBuffer(), 1, SND_BUFFER_FRAMES, k);
}
