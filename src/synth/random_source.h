#pragma once

#include <cstdint>

// The program's one noise source: a linear congruential generator that
// starts at 1 and is never reseeded, so the piece is the same on every run.
// Only the noise instruments draw from it, one value per rendered frame, in
// render order; any other draw would change their sound.

/// Generator state, 1 at program start.
extern std::uint32_t randomState;

/// The state at program start: the first draw of a process comes from it.
inline constexpr std::uint32_t RandomStartState = 1u;

inline constexpr std::uint32_t RandomMultiplier = 214013u;
inline constexpr std::uint32_t RandomIncrement = 2531011u;

/// Advances the state one step; returns bits 16 to 30 of it, 0 to 32767.
inline std::int32_t randomNext()
{
    randomState = randomState * RandomMultiplier + RandomIncrement;
    return static_cast<std::int32_t>((randomState >> 16) & 0x7FFFu);
}

/// One draw scaled to 0.0 to 1.0 inclusive, in steps of 1/32767.
inline float randomUnit()
{
    return static_cast<float>(randomNext() / 32767.0);
}

/// The next `count` values of randomUnit into out[0] to out[count - 1], in
/// order, as that many calls would give them, and the state advanced as
/// they would leave it; the draws are worked out many at a time, in lanes.
/// count: 0 or more.
void randomUnits(float* out, std::int32_t count);

/// Advances the state as `draws` calls of randomNext would, in a few steps
/// whatever the count: for frames whose noise is multiplied by a silent
/// amplitude and need not be computed. draws: 0 to 2^32 - 1.
void randomSkip(std::uint32_t draws);
