#pragma once

#include <cstdint>

#include "effects/track_frames.h"

/// The number of frames that a filter works through at a time: frames.
inline constexpr std::int32_t FilterStepFrames = 8192;

// One-pole recursive filters, each side on its own. Both feed back their own
// output; frame 0 is never changed.

/// Low-pass over the whole TrackBuffer, pole at k: x[n] = x[n] + k * (x[n - 1]
/// - x[n]), with x[n - 1] the value already filtered. Gain 1 at 0 Hz, so a
/// constant passes exactly; (1 - k) / (1 + k) at 11,025 Hz. k: 0 to 1 for a
/// low-pass. Whatever TrackSpan says, every frame is processed; the span is
/// left whole.
void lowPassTrack(float k);

/// High boost over the whole TrackBuffer, pole at -k: x[n] = x[n] - k *
/// x[n - 1], with x[n - 1] the value already filtered. Gain 1 / (1 + k) at
/// 0 Hz and 1 / (1 - k) at 11,025 Hz. k: 0 to below 1 for a stable boost.
/// Every frame is processed; TrackSpan is left whole.
void highBoostTrack(float k);

/// The same recursions for the frames [first, last) of `track` alone, for a
/// pass that runs in steps: frame first - 1 must already be filtered, the
/// frames from `first` on not yet; `track` must hold first - 1 to last.
/// first: 1 to last. last: up to 3,969,000.
/// Steps of FilterStepFrames or more run several times as fast as short ones.
void lowPassFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k);
void highBoostFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k);

/// The same for frames whose input is +0.0, without reading it: what the
/// frames hold before is overwritten, whatever it is.
void lowPassSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k);
void highBoostSilenceFrames(TrackFrames track, std::int32_t first, std::int32_t last, float k);
