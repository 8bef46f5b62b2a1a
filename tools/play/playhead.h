#pragma once

#include <cstdint>

// Where the frames that the player queues next come from: one frame after
// another through the song, or round and round a loop, whose end is
// followed at once by its start, without a gap.

/// The fewest frames a loop holds: 0.1 s, so that a block of the device's
/// is never longer than the loop (see takeFrames).
inline constexpr std::int32_t MinimumLoopFrames = 2205;

struct Playhead {
    /// The frame of the song queued next, 0 to SND_BUFFER_FRAMES.
    std::int32_t next = 0;
    /// With a loop, the frames [loopStart, loopEnd) repeat, and next lies
    /// among them; loopEnd is 0 without one.
    std::int32_t loopStart = 0;
    std::int32_t loopEnd = 0;
};

/// Consecutive frames of the song.
struct FrameRun {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

/// At most this many runs in one take.
inline constexpr int MostRunsPerTake = 2;

/// Whether the playhead goes round a loop.
bool loops(const Playhead& head);

/// How many frames may be taken from the playhead on now: those rendered
/// (the first `ready`), and without a loop only up to the song's `end`
/// when it is known (-1 while not). A loop that is rendered whole gives
/// frames without end (INT32_MAX).
std::int32_t framesAvailable(const Playhead& head, std::int32_t ready, std::int32_t end);

/// Takes `count` frames from the playhead on (no more than framesAvailable,
/// nor than MinimumLoopFrames when it loops) as runs of consecutive frames,
/// and moves the playhead past them. Returns how many runs it wrote.
int takeFrames(Playhead& head, std::int32_t count, FrameRun (&runs)[MostRunsPerTake]);

/// Puts the playhead at `frame` (0 to SND_BUFFER_FRAMES); with a loop, a
/// frame outside it is taken to the loop's start.
void moveTo(Playhead& head, std::int32_t frame);
