#include "song/song_strings.h"

// Short stand-ins until the piece is written out: a few chord tones each.
const StepCode StepString1[] = {STEP_REST, 0, 58, 0, 0, 58, 0, 0, STEP_END};
const StepCode StepString2[] = {STEP_REST, 0, 54, 0, 0, 54, 0, 0, STEP_END};
const StepCode StepString3[] = {42, 0, 0, 0, 44, 0, 0, 0, STEP_END};
const StepCode StepString4[] = {42, 49, 58, 42, 49, 58, STEP_END};
const StepCode StepString5[] = {0, 0, 65, 0, 63, 0, STEP_END};
const StepCode StepString6[] = {40, 0, 0, 0, 40, 0, 0, 0, STEP_END};
const StepCode StepString7[] = {0, 0, 0, 0, 64, 0, 0, 0, STEP_END};
