#include "play/song_bars.h"

std::int32_t barStart(const UnitTiming& timing, std::int64_t bar)
{
    // unitStart is defined up to the units that fit; a bar that starts
    // further on lies beyond the block.
    const std::int64_t unit = (bar - 1) * UnitsPerBar;
    if (bar < 1 || unit > unitsThatFit(timing)) {
        return -1;
    }
    const std::int32_t start = unitStart(timing, static_cast<std::int32_t>(unit));
    return start < SND_BUFFER_FRAMES ? start : -1;
}

std::int32_t barAt(const UnitTiming& timing, std::int32_t frame)
{
    return frame / (UnitsPerBar * timing.unitFrames) + 1;
}
