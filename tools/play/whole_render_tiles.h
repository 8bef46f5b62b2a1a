#pragma once

#include <cstdint>

#include "face/wave.h"
#include "output/pcm16.h"

// The time-ordered render as the player takes it, in tiles of frames. Until
// the library renders in time order itself, this renders the whole song at
// the first tile and then hands its frames out a tile at a time: the
// player's side is the same either way.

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
