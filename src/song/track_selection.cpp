/*
 * Counts a song's tracks from its last render and rewrites the muted flag of each render from the
 * solo and mute lists.
 */
#include "song/track_selection.h"

#include <algorithm>

namespace {

bool isListed(std::span<const std::int32_t> tracks, std::int32_t track)
{
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end();
}

} // namespace

std::int32_t trackCount(const Song& song)
{
    // Relies on the last render carrying the highest track number.
    return song.renders.empty() ? 0 : song.renders.back().track;
}

void silenceTracks(Song& song, std::span<const std::int32_t> soloed, std::span<const std::int32_t> muted)
{
    for (TrackSpec& render : song.renders) {
        const bool heard = soloed.empty() ? !render.muted : isListed(soloed, render.track);
        render.muted = !heard || isListed(muted, render.track);
    }
}
