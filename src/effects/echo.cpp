#include "effects/echo.h"

#include <algorithm>
#include <cstddef>

#include "sound/sound_buffers.h"
#include "sound/vector_clones.h"

namespace {

float echoSample(float current, float earlier, double gain)
{
    return static_cast<float>(gain * earlier + current);
}

// Adds the echo of one stretch of samples no longer than the lag, so that
// what it reads lies wholly before what it writes: that stretch was already
// finished by the ascending pass, and the samples within it are independent.
// Written in groups of four so that the compiler puts each group in vector
// registers; every sample still gets its own double product and sum and one
// rounding, so the result is that of the sample-by-sample pass.
WAVE_WIDEST_LANES
void echoStretch(float* __restrict out, const float* __restrict earlier, std::size_t count, double gain)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        out[i] = echoSample(out[i], earlier[i], gain);
        out[i + 1] = echoSample(out[i + 1], earlier[i + 1], gain);
        out[i + 2] = echoSample(out[i + 2], earlier[i + 2], gain);
        out[i + 3] = echoSample(out[i + 3], earlier[i + 3], gain);
    }
    for (; i < count; ++i) {
        out[i] = echoSample(out[i], earlier[i], gain);
    }
}

// The same for samples whose input is +0.0: gain * earlier + 0.0, where the
// sum keeps +0.0 from a product of -0.0 as the recursion does.
WAVE_WIDEST_LANES
void echoSilenceStretch(float* __restrict out, const float* __restrict earlier, std::size_t count, double gain)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = echoSample(0.0f, earlier[i], gain);
    }
}

template <class Stretch>
void echoInStretches(TrackFrames track, std::int32_t first, std::int32_t last, std::int32_t delay, double gain,
                     Stretch stretch)
{
    const std::size_t lag = 2 * static_cast<std::size_t>(delay);
    float* const end = track.at(last);
    for (float* start = track.at(first); start < end; start += lag) {
        const auto count = std::min(lag, static_cast<std::size_t>(end - start));
        stretch(start, start - lag, count, gain);
    }
}

void scaleByOnePlusGain(double gain)
{
    for (float& x : TrackBuffer) {
        x = static_cast<float>(gain * x + x);
    }
}

} // namespace

void echoFrames(TrackFrames track, std::int32_t first, std::int32_t last, std::int32_t delay, float gain)
{
    echoInStretches(track, first, last, delay, gain, echoStretch);
}

void echoSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, std::int32_t delay, float gain)
{
    echoInStretches(track, first, last, delay, gain, echoSilenceStretch);
}

void addEcho(std::uint32_t delay, float gain)
{
    TrackSpan = WholeBuffer;
    if (delay >= static_cast<std::uint32_t>(SND_BUFFER_FRAMES)) {
        return;
    }
    if (delay == 0) {
        scaleByOnePlusGain(gain);
        return;
    }
    const auto frames = static_cast<std::int32_t>(delay);
    echoFrames(wholeTrackBuffer(), frames, SND_BUFFER_FRAMES, frames, gain);
}
