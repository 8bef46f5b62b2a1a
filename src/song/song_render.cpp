#include "song/song_render.h"

#include <cstdio>

#include "sound/sound_buffers.h"
#include "synth/noise_draws.h"
#include "synth/track_renderer.h"

void renderSchedule(std::span<const TrackSpec> schedule)
{
    clearSound();
    std::printf("SND_UNIT_NUM = %d\n", static_cast<int>(SND_UNIT_NUM));
    std::fflush(stdout);
    for (const TrackSpec& track : schedule) {
        if (track.muted) {
            skipTrackNoise(track.channel, track.steps);
        } else {
            renderTrack(track);
        }
    }
}

MixPeak renderSong(const Song& song)
{
    renderSchedule(song.renders);
    return mixPeak();
}
