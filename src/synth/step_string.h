#pragma once

#include <cstdint>

// A track is a string of one-byte step codes, one per sound unit (of
// SND_UNIT_FRAMES frames in the piece; a song's tempo and swing set their
// own, sound/unit_timing.h). The string carries no length: the renderer
// reads until STEP_END or until as many codes as units fit in the block
// have been read (SND_UNIT_NUM in the piece).

/// One step code, read as unsigned 0 to 255.
using StepCode = std::uint8_t;

/// A read-only step string: the address of its first code.
using StepString = const StepCode*;

/// The sound goes on from the state the previous unit left.
inline constexpr StepCode STEP_HOLD = 0;
/// Silence for one unit; stops the pitch and phase, keeps the amplitude.
inline constexpr StepCode STEP_REST = 127;
/// The string ends here; no later code is read.
inline constexpr StepCode STEP_END = 255;
// Every other code, 1 to 126 and 128 to 254, is a note number.
