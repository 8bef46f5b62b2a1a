#pragma once

#include <span>

#include "output/mix_peak.h"
#include "song/song.h"

// Rendering a piece: the one render loop, for the built-in piece and for
// song files alike. Each render starts from silence; the noise goes on from
// wherever the random source stands, so a piece sounds as written only as
// the first render of the process.

/// From silence to the finished mix: clears the sound state (clearSound),
/// prints "SND_UNIT_NUM = 1440", the capacity of a track in units, then calls
/// renderTrack for each row in order, which prints its own line unless it
/// skips a channel above HighestRenderedChannel. A muted row is neither
/// rendered nor printed: only the noise source advances, by as much as its
/// render would have drawn. No allocation.
void renderSchedule(std::span<const TrackSpec> schedule);

/// renderSchedule of the song's renders; returns the peak of its mix, so
/// that the caller can say when the words will wrap around
/// (FirstWrappingMagnitude).
MixPeak renderSong(const Song& song);
