#pragma once

#include <cstdint>

#include "face/wave.h"

// The words of the song that the player plays, as its render makes them
// tile by tile. A song saved anew is rendered from its start (the render is
// exact only from silence) while the one before it plays on, from a copy of
// its words made before the new render clears them, and takes its place at
// whatever frame the player has reached, its words from there on. One
// render at a time, on the program's thread; the device never reads these.

/// The song played. Null before makePlayedSong.
const Song* playedSong();

/// The played song's SND_BUFFER_SAMPLES 16-bit words, frames interleaved
/// left then right; those of the frames before playedReady() are final.
const std::int16_t* playedWords();

/// Makes `song` the one played, from silence: nothing is ready until the
/// render has made it so.
void makePlayedSong(Song song);

/// Begins rendering `song` from its start, to take the played one's place
/// once it has passed the frame that the player has reached
/// (switchOfferedSong). A song offered before it and not yet switched to is
/// given up. The played song's own render is given up too, as there is one
/// render at a time: what of it is ready stays ready.
void offerSong(Song song);

/// Whether a song is offered and not yet switched to.
bool songOffered();

/// Renders the next tile: of the offered song when there is one, else of
/// the played one. False when nothing is left to render.
bool renderNextPlayedTile();

/// When the offered song's render has passed `frame` (0 to
/// SND_BUFFER_FRAMES - 1) by `ahead` frames, or is done, makes it the
/// played song with all its rendered words, and returns true.
bool switchOfferedSong(std::int32_t frame, std::int32_t ahead);

/// The frames of playedWords() that are final, from the first.
std::int32_t playedReady();

/// The frames up to the played song's last sound (audibleFrameCount), once
/// its whole render is done; -1 until then.
std::int32_t playedEnd();
