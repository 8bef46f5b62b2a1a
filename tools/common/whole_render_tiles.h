#pragma once

#include <cstdint>

#include "face/wave.h"
#include "output/pcm16.h"

// The render in time order as the tools take it, tile by tile (wave-play
// plays each tile as it comes, wave-export shows its progress). Until the
// library's face offers it, this renders the whole song at the first tile
// and then hands its frames out a tile at a time, with the same names and
// meanings: the tools' side is the same either way.

/// Begins rendering `song` (the built-in piece when null), which must live
/// until the render is done or another begins, from silence; nothing is
/// rendered yet.
void beginRender(const Song* song);

/// Renders the next tile: afterwards the words of the frames [0, returned
/// value) in pcmWords() are final. Returns SND_BUFFER_FRAMES when the
/// whole block is done.
std::int32_t renderNextTile();

/// The frames done so far, 0 to SND_BUFFER_FRAMES.
std::int32_t renderedFrames();

/// The peak of the mix of the render, once a tile of it is done.
MixPeak renderedPeak();
