#pragma once

#include <cstdint>

#include "face/wave.h"

// Bars as a song counts them: 16 sound units each, numbered from 1, the
// first starting at the song's first frame. A bar always starts a pair of
// units, so swing moves notes within a bar and never the bar itself.

/// Sound units in a bar.
inline constexpr std::int32_t UnitsPerBar = 16;

/// The first frame of bar `bar` (from 1) on `timing`, or -1 when it starts
/// beyond the block (SND_BUFFER_FRAMES frames).
std::int32_t barStart(const UnitTiming& timing, std::int64_t bar);

/// The bar that frame `frame` (0 to SND_BUFFER_FRAMES) lies in, from 1.
std::int32_t barAt(const UnitTiming& timing, std::int32_t frame);
