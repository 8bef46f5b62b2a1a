/*
 * Ties the seven step strings to their channels and track numbers in one constant table and
 * renders it.
 */
#include "piece/track_schedule.h"

#include "piece/song_strings.h"
#include "song/song_render.h"

// Rows carry no string length, so each string must keep its STEP_END.
const std::array<TrackSpec, 7> TrackSchedule = {{
    {2, StepString1.data(), 0.052f, 1.0f, 0.8f, false, 1},
    {2, StepString2.data(), 0.052f, 1.0f, 0.8f, false, 2},
    {2, StepString3.data(), 0.052f, 0.9f, 1.0f, false, 3},
    {3, StepString4.data(), 0.07f, 1.0f, 0.8f, false, 4},
    {1, StepString5.data(), 0.08f, 1.0f, 1.0f, false, 5},
    {10, StepString6.data(), 0.32f, 0.9f, 1.0f, false, 6},
    {11, StepString7.data(), 0.32f, 0.9f, 1.0f, false, 7},
}};

void renderPiece()
{
    renderSchedule(TrackSchedule);
}
