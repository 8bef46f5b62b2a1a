#pragma once

// One-pole recursive filters over the whole TrackBuffer, each side on its
// own. Both feed back their own output; frame 0 is never changed.

/// Low-pass, pole at k: x[n] = x[n] + k * (x[n - 1] - x[n]), with x[n - 1]
/// the value already filtered. Gain 1 at 0 Hz, so a constant passes exactly;
/// (1 - k) / (1 + k) at 11,025 Hz. k: 0 to 1 for a low-pass.
void lowPassTrack(float k);

/// High boost, pole at -k: x[n] = x[n] - k * x[n - 1], with x[n - 1] the
/// value already filtered. Gain 1 / (1 + k) at 0 Hz and 1 / (1 - k) at
/// 11,025 Hz. k: 0 to below 1 for a stable boost.
void highBoostTrack(float k);
