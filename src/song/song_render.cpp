#include "song/song_render.h"

#include <algorithm>
#include <cstdio>

#include "output/pcm16.h"
#include "sound/sound_buffers.h"
#include "synth/noise_draws.h"
#include "synth/track_renderer.h"

void renderSchedule(std::span<const TrackSpec> schedule, const UnitTiming& timing)
{
    clearSound();
    std::printf("SND_UNIT_NUM = %d\n", static_cast<int>(SND_UNIT_NUM));
    std::fflush(stdout);
    for (const TrackSpec& track : schedule) {
        if (track.muted) {
            skipTrackNoise(track.channel, track.steps, timing);
        } else {
            renderTrack(track.channel, track.steps, track.mixGain, track.leftGain, track.rightGain, timing);
        }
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
        schedule.push_back(
            {render.channel, render.steps.data(), render.mixGain, render.leftGain, render.rightGain, render.muted});
    }
    return schedule;
}

MixPeak renderSong(const Song& song)
{
    renderSchedule(scheduleOf(song), song.timing);
    return mixPeak();
}

namespace {

std::int32_t RenderedFrames = SND_BUFFER_FRAMES;
MixPeak RenderPeak;

} // namespace

void beginRender(const Song* song)
{
    if (song != nullptr) {
        RenderPeak = renderSong(*song);
    } else {
        renderPiece();
        RenderPeak = mixPeak();
    }
    convertToPcm16();
    RenderedFrames = 0;
}

std::int32_t renderNextTile()
{
    RenderedFrames = std::min(RenderedFrames + RenderTileFrames, SND_BUFFER_FRAMES);
    return RenderedFrames;
}

std::int32_t renderedFrames()
{
    return RenderedFrames;
}

MixPeak renderedPeak()
{
    return RenderPeak;
}

RenderedPcm renderPcm(const Song* song)
{
    beginRender(song);
    while (renderNextTile() < SND_BUFFER_FRAMES) {
    }
    return {pcmWords(), renderedPeak()};
}
