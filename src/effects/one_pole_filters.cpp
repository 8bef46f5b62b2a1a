#include "effects/one_pole_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/float_bits.h"
#include "driver/sound_buffers.h"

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
constexpr std::int32_t RunIn = 64;              // frames, far more than the chains need to meet
constexpr std::int32_t StretchFrames = FilterStepFrames;
constexpr std::int32_t ShortestSegment = 4 * RunIn; // below this, the serial pass is faster

// The input of the stretch being filtered, interleaved as in TrackBuffer.
float StretchInput[2 * StretchFrames];

struct LowPassStep {
    double k;
    float operator()(float x, float previous) const
    {
        return static_cast<float>(x + k * (static_cast<double>(previous) - x));
    }
};

struct HighBoostStep {
    double k;
    float operator()(float x, float previous) const
    {
        return static_cast<float>(x - k * previous);
    }
};

template <class Step>
void filterSerially(std::int32_t first, std::int32_t last, Step step)
{
    float left = TrackBuffer[2 * first - 2];
    float right = TrackBuffer[2 * first - 1];
    for (std::int32_t i = 2 * first; i < 2 * last; i += 2) {
        left = step(TrackBuffer[i], left);
        right = step(TrackBuffer[i + 1], right);
        TrackBuffer[i] = left;
        TrackBuffer[i + 1] = right;
    }
}

// Filters the frames [first, last) again from the true values before them,
// reading the input from StretchInput (which starts at frame `stretch`),
// until both sides meet what is already there.
template <class Step>
void refilterUntilMet(std::int32_t stretch, std::int32_t first, std::int32_t last, Step step)
{
    float left = TrackBuffer[2 * first - 2];
    float right = TrackBuffer[2 * first - 1];
    for (std::int32_t frame = first; frame < last; ++frame) {
        const std::int32_t i = 2 * (frame - stretch);
        left = step(StretchInput[i], left);
        right = step(StretchInput[i + 1], right);
        float* out = TrackBuffer + 2 * frame;
        if (sameBits(out[0], left) && sameBits(out[1], right)) {
            return;
        }
        out[0] = left;
        out[1] = right;
    }
}

template <class Step>
void filterStretch(std::int32_t first, std::int32_t last, Step step)
{
    const std::int32_t length = (last - first) / Segments;
    if (length < ShortestSegment) {
        filterSerially(first, last, step);
        return;
    }
    // The first segment starts from the true value and is never filtered
    // again, so its input need not be kept; the run-ins of the others read
    // the end of it.
    const std::int32_t kept = length - RunIn;
    std::memcpy(StretchInput + 2 * kept, TrackBuffer + 2 * (first + kept),
                sizeof(float) * 2 * static_cast<std::size_t>(last - first - kept));
    float left[Segments];
    float right[Segments];
    left[0] = TrackBuffer[2 * first - 2];
    right[0] = TrackBuffer[2 * first - 1];
    // The run-ins, side by side like the segments: each is as serial as the
    // filter itself.
    for (std::int32_t s = 1; s < Segments; ++s) {
        left[s] = 0.0f;
        right[s] = 0.0f;
    }
    for (std::int32_t j = 0; j < RunIn; ++j) {
        for (std::int32_t s = 1; s < Segments; ++s) {
            const float* in = StretchInput + 2 * (s * length - RunIn + j);
            left[s] = step(in[0], left[s]);
            right[s] = step(in[1], right[s]);
        }
    }
    float ranInLeft[Segments];
    float ranInRight[Segments];
    std::memcpy(ranInLeft, left, sizeof left);
    std::memcpy(ranInRight, right, sizeof right);

    float* const base = TrackBuffer + 2 * first;
    for (std::int32_t j = 0; j < length; ++j) {
        for (std::int32_t s = 0; s < Segments; ++s) {
            float* frame = base + 2 * (s * length + j);
            left[s] = step(frame[0], left[s]);
            right[s] = step(frame[1], right[s]);
            frame[0] = left[s];
            frame[1] = right[s];
        }
    }

    for (std::int32_t s = 1; s < Segments; ++s) {
        const std::int32_t start = first + s * length;
        if (!sameBits(TrackBuffer[2 * start - 2], ranInLeft[s]) || !sameBits(TrackBuffer[2 * start - 1], ranInRight[s])) {
            refilterUntilMet(first, start, start + length, step);
        }
    }
    filterSerially(first + Segments * length, last, step);
}

// Past the end of its input a filter only decays, within a few hundred
// frames, so the serial loop does.
template <class Step>
void filterSilence(std::int32_t first, std::int32_t last, Step step)
{
    float left = TrackBuffer[2 * first - 2];
    float right = TrackBuffer[2 * first - 1];
    for (std::int32_t i = 2 * first; i < 2 * last; i += 2) {
        left = step(0.0f, left);
        right = step(0.0f, right);
        TrackBuffer[i] = left;
        TrackBuffer[i + 1] = right;
    }
}

template <class Step>
void filterFrames(std::int32_t first, std::int32_t last, Step step)
{
    for (std::int32_t stretch = first; stretch < last; stretch += StretchFrames) {
        filterStretch(stretch, std::min(last, stretch + StretchFrames), step);
    }
}

} // namespace

void lowPassFrames(std::int32_t first, std::int32_t last, float k)
{
    filterFrames(first, last, LowPassStep{k});
}

void highBoostFrames(std::int32_t first, std::int32_t last, float k)
{
    filterFrames(first, last, HighBoostStep{k});
}

void lowPassSilenceFrames(std::int32_t first, std::int32_t last, float k)
{
    filterSilence(first, last, LowPassStep{k});
}

void highBoostSilenceFrames(std::int32_t first, std::int32_t last, float k)
{
    filterSilence(first, last, HighBoostStep{k});
}

void lowPassTrack(float k)
{
    TrackSpan = WholeBuffer;
    lowPassFrames(1, SND_BUFFER_FRAMES, k);
}

void highBoostTrack(float k)
{
    TrackSpan = WholeBuffer;
    highBoostFrames(1, SND_BUFFER_FRAMES, k);
}
