#include "effects/echo.h"

#include <algorithm>
#include <cstddef>

#include "driver/sound_buffers.h"

namespace {

// Adds the echo of one stretch of samples no longer than the lag, so that
// what it reads lies wholly before what it writes: that stretch was already
// finished by the ascending pass, and the samples within it are independent.
void echoStretch(float* __restrict out, const float* __restrict earlier, std::size_t count, double gain)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(gain * earlier[i] + out[i]);
    }
}

void scaleByOnePlusGain(double gain)
{
    for (float& x : TrackBuffer) {
        x = static_cast<float>(gain * x + x);
    }
}

} // namespace

void addEcho(std::uint32_t delay, float gain)
{
    if (delay >= static_cast<std::uint32_t>(SND_BUFFER_FRAMES)) {
        return;
    }
    if (delay == 0) {
        scaleByOnePlusGain(gain);
        return;
    }
    const std::size_t lag = 2 * static_cast<std::size_t>(delay);
    const std::size_t total = SND_BUFFER_SAMPLES;
    for (std::size_t start = lag; start < total; start += lag) {
        const std::size_t count = std::min(lag, total - start);
        echoStretch(TrackBuffer + start, TrackBuffer + start - lag, count, gain);
    }
}
