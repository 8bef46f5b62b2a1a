#include "song/song_render.h"

#include <cstdio>

#include "output/pcm16.h"
#include "sound/sound_buffers.h"
#include "synth/track_renderer.h"

void renderSchedule(std::span<const TrackSpec> schedule)
{
    clearSound();
    std::printf("SND_UNIT_NUM = %d\n", static_cast<int>(SND_UNIT_NUM));
    std::fflush(stdout);
    for (const TrackSpec& track : schedule) {
        renderTrack(track.channel, track.steps, track.mixGain, track.leftGain, track.rightGain);
    }
}

void renderPiece()
{
    renderSchedule(TrackSchedule);
}

std::vector<TrackSpec> scheduleOf(const Song& song)
{
    std::vector<TrackSpec> schedule;
    schedule.reserve(song.renders.size());
    for (const SongRender& render : song.renders) {
        schedule.push_back({render.channel, render.steps.data(), render.mixGain, render.leftGain, render.rightGain});
    }
    return schedule;
}

MixPeak renderSong(const Song& song)
{
    renderSchedule(scheduleOf(song));
    return mixPeak();
}

RenderedPcm renderPcm(const Song* song)
{
    RenderedPcm rendered;
    if (song != nullptr) {
        rendered.peak = renderSong(*song);
    } else {
        renderPiece();
        rendered.peak = mixPeak();
    }
    convertToPcm16();
    rendered.words = pcmWords();
    return rendered;
}
