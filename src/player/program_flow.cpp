#include "player/program_flow.h"

#include "piece/track_schedule.h"
#include "platform/message_box.h"
#include "player/notice_text.h"
#include "player/playback.h"
#include "player/sound_reset.h"
#include "song/song_render.h"

int runProgram()
{
    resetSound();
    renderScheduleWords(TrackSchedule);
    startPlayback();
    // However the notice is closed, the same shutdown follows.
    MessageBoxA(nullptr, NoticeText, NoticeCaption, MB_OK);
    resetSound();
    return 0;
}
