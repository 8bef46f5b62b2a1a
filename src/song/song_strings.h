#pragma once

#include "synth/step_string.h"

// The seven step strings of the built-in piece, numbered in render order.
// Each ends with STEP_END.

extern const StepCode StepString1[];
extern const StepCode StepString2[];
extern const StepCode StepString3[];
extern const StepCode StepString4[];
extern const StepCode StepString5[];
extern const StepCode StepString6[];
extern const StepCode StepString7[];
