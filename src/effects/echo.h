#pragma once

#include <cstdint>

#include "effects/track_frames.h"

/// Recursive echo over the whole TrackBuffer, each side on its own:
/// x[n] = x[n] + gain * x[n - delay] for every frame n from delay on, where
/// x[n - delay] already carries its own echo, so a sound returns every delay
/// frames, each return gain times the one before, to the end of the buffer.
/// delay: frames; 3,969,000 or more leaves the buffer unchanged, and 0 scales
/// every sample once by 1 + gain.
/// gain: linear feedback gain, single precision.
/// Whatever TrackSpan says, every frame is processed; the span is left whole.
void addEcho(std::uint32_t delay, float gain);

/// The same recursion for the frames [first, last) of `track` alone, for a
/// pass that runs in steps: every frame before `first` must already be
/// echoed, and the frames from `first` on not yet. `track` must hold the
/// frames from first - delay to last.
/// delay: frames, 1 to 3,968,999. first: delay to last. last: up to
/// 3,969,000.
void echoFrames(TrackFrames track, std::int32_t first, std::int32_t last, std::int32_t delay, float gain);

/// echoFrames for frames whose input is +0.0, without reading it: what the
/// frames hold before is overwritten, whatever it is.
void echoSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, std::int32_t delay, float gain);
