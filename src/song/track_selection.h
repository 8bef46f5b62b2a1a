#pragma once

#include <cstdint>
#include <span>

#include "song/song.h"

// Hearing some tracks of a song and not others, to listen to a part alone
// or without it. Tracks are numbered from 1 as their [[render]] tables are
// written; the voices of a chord track go together. A silenced track is
// muted: left out of the mix while the noise source runs on as if it played,
// so that what is heard is exactly what it is in the whole song.

/// The tracks of `song`: the number of its [[render]] tables.
std::int32_t trackCount(const Song& song);

/// Mutes every voice of each track in `muted`; and, when `soloed` is not
/// empty, of every track that is not in it, while those in it are heard even
/// where the file mutes them. A track in both is muted. Numbers that are not
/// the song's tracks (1 to trackCount) change nothing.
void silenceTracks(Song& song, std::span<const std::int32_t> soloed, std::span<const std::int32_t> muted);
