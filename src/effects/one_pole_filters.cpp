#include "effects/one_pole_filters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

// Both sides of a frame at once, each lane on its own.
struct LowPassStep {
    WidePair k;
    FramePair operator()(FramePair x, FramePair previous) const
    {
        const WidePair current = widen(x);
        return roundToSingle(current + k * (widen(previous) - current));
    }
};

struct HighBoostStep {
    WidePair k;
    FramePair operator()(FramePair x, FramePair previous) const
    {
        return roundToSingle(widen(x) - k * widen(previous));
    }
};

// One frame after the other. On silent input the frames are not read: past
// the end of its input a filter only decays, within a few hundred frames.
template <bool SilentInput = false, class Step>
void filterSerially(TrackFrames track, std::int32_t first, std::int32_t last, Step step)
{
    FramePair y = loadFrame(track.at(first - 1));
    for (std::int32_t frame = first; frame < last; ++frame) {
        y = step(SilentInput ? FramePair{0.0f, 0.0f} : loadFrame(track.at(frame)), y);
        storeFrame(track.at(frame), y);
    }
}

// Filters the frames [first, last) again from the true values before them,
// reading the input from StretchInput (which starts at frame `stretch`),
// until both sides meet what is already there.
template <class Step>
void refilterUntilMet(TrackFrames track, std::int32_t stretch, std::int32_t first, std::int32_t last, Step step)
{
    FramePair y = loadFrame(track.at(first - 1));
    for (std::int32_t frame = first; frame < last; ++frame) {
        y = step(loadFrame(StretchInput + 2 * (frame - stretch)), y);
        if (sameBits(loadFrame(track.at(frame)), y)) {
            return;
        }
        storeFrame(track.at(frame), y);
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
    FramePair y[Segments];
    y[0] = loadFrame(track.at(first - 1));
    // The run-ins, side by side like the segments: each is as serial as the
    // filter itself.
    for (std::int32_t s = 1; s < Segments; ++s) {
        y[s] = FramePair{0.0f, 0.0f};
    }
    for (std::int32_t j = 0; j < RunIn; ++j) {
#pragma GCC unroll 8
        for (std::int32_t s = 1; s < Segments; ++s) {
            y[s] = step(loadFrame(StretchInput + 2 * (s * length - RunIn + j)), y[s]);
        }
    }
    FramePair ranIn[Segments];
    std::memcpy(ranIn, y, sizeof y);

    for (std::int32_t j = 0; j < length; ++j) {
#pragma GCC unroll 8
        for (std::int32_t s = 0; s < Segments; ++s) {
            float* frame = track.at(first + s * length + j);
            y[s] = step(loadFrame(frame), y[s]);
            storeFrame(frame, y[s]);
        }
    }

    for (std::int32_t s = 1; s < Segments; ++s) {
        const std::int32_t start = first + s * length;
        if (!sameBits(loadFrame(track.at(start - 1)), ranIn[s])) {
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
    filterFrames(track, first, last, LowPassStep{WidePair{k, k}});
}

void highBoostFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterFrames(track, first, last, HighBoostStep{WidePair{k, k}});
}

void lowPassSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterSerially<true>(track, first, last, LowPassStep{WidePair{k, k}});
}

void highBoostSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k)
{
    filterSerially<true>(track, first, last, HighBoostStep{WidePair{k, k}});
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
