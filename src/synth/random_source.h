#pragma once

#include <cstdint>

// The program's one noise source: a linear congruential generator that
// starts at 1 and is never reseeded, so the piece is the same on every run.
// Only the noise instruments draw from it, one value per rendered frame, in
// render order; any other draw would change their sound.

/// Generator state, 1 at program start.
extern std::uint32_t randomState;

/// Advances the state one step; returns bits 16 to 30 of it, 0 to 32767.
std::int32_t randomNext();

/// One draw scaled to 0.0 to 1.0 inclusive, in steps of 1/32767.
float randomUnit();
