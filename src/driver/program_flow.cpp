/*
 * Renders the whole mix first, then starts playback and waits in the notice until it is closed.
 */
#include "driver/program_flow.h"

#include <cstdio>

#include "driver/notice_text.h"
#include "driver/sound_buffers.h"
#include "driver/track_schedule.h"
#include "output/playback.h"
#include "platform/message_box.h"
#include "synth/track_renderer.h"

void beginRender()
{
    resetSound();
    std::printf("SND_UNIT_NUM = %d\n", static_cast<int>(SND_UNIT_NUM));
    // A buffered stdout could otherwise hold this line back during the render.
    std::fflush(stdout);
}

void renderPiece()
{
    beginRender();
    for (const TrackSpec& track : TrackSchedule) {
        renderTrack(track.channel, track.steps, track.mixGain, track.leftGain, track.rightGain);
    }
}

int runProgram()
{
    renderPiece();
    startPlayback();
    // However the notice is closed, the same shutdown follows.
    MessageBoxA(nullptr, NoticeText, NoticeCaption, MB_OK);
    // Closes the output device, if open, before clearing the buffers.
    resetSound();
    return 0;
}
