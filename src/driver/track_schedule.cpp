/*
 * Lists the tracks in mixing order; reordering rows can change the mix's last bits, since each
 * addition rounds to single.
 */
#include "driver/track_schedule.h"

#include "song/song_strings.h"

const std::array<TrackSpec, 7> TrackSchedule = {{
    {2, StepString1, 0.052f, 1.0f, 0.8f},
    {2, StepString2, 0.052f, 1.0f, 0.8f},
    {2, StepString3, 0.052f, 0.9f, 1.0f},
    {3, StepString4, 0.07f, 1.0f, 0.8f},
    {1, StepString5, 0.08f, 1.0f, 1.0f},
    {10, StepString6, 0.32f, 0.9f, 1.0f},
    {11, StepString7, 0.32f, 0.9f, 1.0f},
}};
