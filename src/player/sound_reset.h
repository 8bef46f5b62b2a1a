#pragma once

#include "platform/wave_out.h"

// The player's one piece of device state, and the reset that returns the
// whole sound state to silence with no device held.

/// The open wave-out device, or null when none is held.
extern HWAVEOUT WaveOutHandle;

/// Closes the device if one is held (its result is not examined), forgets the
/// handle whatever the close returned, then zeroes both sample buffers
/// (clearSound). Run at the program's start and after the notice.
void resetSound();
