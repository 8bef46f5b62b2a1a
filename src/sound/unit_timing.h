#pragma once

#include <cstdint>

#include "sound/sound_constants.h"

// How long the sound units of a song last. The piece's unit is
// SND_UNIT_FRAMES; a song may set its own tempo, and a swing that makes the
// units go in pairs, a long one and a short one. Every count of frames by
// units (the renderer's frame steps, a noise channel's draws, the output
// position, a track's capacity) goes through these functions.

/// Beats a minute that a song may set, a beat being four units.
inline constexpr double SlowestTempo = 40.0;
inline constexpr double FastestTempo = 300.0;
/// The tempo whose unit is SND_UNIT_FRAMES.
inline constexpr double BuiltinTempo = 120.0;

/// The share of a pair of units that the first takes: 0.5 is even time.
inline constexpr double EvenSwing = 0.5;
inline constexpr double MostSwing = 0.75;

/// The lengths of a song's units.
struct UnitTiming {
    /// Frames of a unit without swing: SND_UNIT_FRAMES at BuiltinTempo,
    /// 1,103 to 8,269 over the tempos a song may set.
    std::int32_t unitFrames = SND_UNIT_FRAMES;
    /// Frames of the first unit of each pair (units 0 and 1, 2 and 3, ...);
    /// the second lasts 2 unitFrames less this. unitFrames without swing.
    std::int32_t firstOfPair = SND_UNIT_FRAMES;
};

/// The piece's timing, and that of every song without tempo or swing.
inline constexpr UnitTiming BuiltinTiming{};

inline constexpr bool operator==(const UnitTiming& a, const UnitTiming& b)
{
    return a.unitFrames == b.unitFrames && a.firstOfPair == b.firstOfPair;
}

/// The timing at `beatsPerMinute` (SlowestTempo to FastestTempo) with
/// `swing` (EvenSwing to MostSwing): a unit of floor(330750 / B + 0.5)
/// frames, and of each pair the first floor(2 U S + 0.5) frames long.
/// Both formed in double, as written.
inline UnitTiming timingOf(double beatsPerMinute, double swing)
{
    // 330,750: the frames of a unit at one beat a minute.
    constexpr double UnitFramesAtOneBeat = 60.0 * SND_SAMPLE_RATE / 4.0;
    const auto unit = static_cast<std::int32_t>(UnitFramesAtOneBeat / beatsPerMinute + 0.5);
    const auto first = static_cast<std::int32_t>(2.0 * unit * swing + 0.5);
    return {unit, first};
}

/// The first frame of `unit` (0 up to unitsThatFit): frames from the
/// track's start.
inline constexpr std::int32_t unitStart(const UnitTiming& timing, std::int32_t unit)
{
    return (unit / 2) * 2 * timing.unitFrames + (unit % 2) * timing.firstOfPair;
}

/// The frames of `unit`.
inline constexpr std::int32_t unitLength(const UnitTiming& timing, std::int32_t unit)
{
    return unit % 2 == 0 ? timing.firstOfPair : 2 * timing.unitFrames - timing.firstOfPair;
}

/// How many units end within the block of SND_BUFFER_FRAMES: a track's
/// capacity. SND_UNIT_NUM at the piece's timing; 3,598 at the fastest tempo.
inline constexpr std::int32_t unitsThatFit(const UnitTiming& timing)
{
    const std::int32_t pair = 2 * timing.unitFrames;
    const std::int32_t pairs = SND_BUFFER_FRAMES / pair;
    const std::int32_t rest = SND_BUFFER_FRAMES - pairs * pair;
    return 2 * pairs + (rest >= timing.firstOfPair ? 1 : 0);
}

static_assert(unitsThatFit(BuiltinTiming) == SND_UNIT_NUM);
static_assert(unitStart(BuiltinTiming, 3) == 3 * SND_UNIT_FRAMES);
