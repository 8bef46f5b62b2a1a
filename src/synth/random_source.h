#pragma once

#include <cstdint>

// The program's one noise source: a linear congruential generator that
// starts at 1 and is never reseeded, so the piece is the same on every run.
// Only the noise instruments draw from it, one value per rendered frame, in
// render order; any other draw would change their sound.

/// Generator state, 1 at program start.
extern std::uint32_t randomState;

inline constexpr std::uint32_t RandomMultiplier = 214013u;
inline constexpr std::uint32_t RandomIncrement = 2531011u;

/// Advances `state` one step; returns bits 16 to 30 of it, 0 to 32767. For
/// a loop that keeps a copy of randomState in a register and stores it back
/// when it is done; randomNext is the same step on randomState itself.
inline std::int32_t randomNextOf(std::uint32_t& state)
{
    state = state * RandomMultiplier + RandomIncrement;
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

/// One draw of randomNextOf scaled to 0.0 to 1.0 inclusive, in steps of 1/32767.
inline float randomUnitOf(std::uint32_t& state)
{
    return static_cast<float>(randomNextOf(state) / 32767.0);
}

/// Advances the state one step; returns bits 16 to 30 of it, 0 to 32767.
inline std::int32_t randomNext()
{
    return randomNextOf(randomState);
}

/// One draw scaled to 0.0 to 1.0 inclusive, in steps of 1/32767.
inline float randomUnit()
{
    return randomUnitOf(randomState);
}

/// Advances the state as `draws` calls of randomNext would, in a few steps
/// whatever the count: for frames whose noise is multiplied by a silent
/// amplitude and need not be computed. draws: 0 to 2^32 - 1.
void randomSkip(std::uint32_t draws);
