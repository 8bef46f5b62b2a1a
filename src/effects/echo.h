#pragma once

#include <cstdint>

/// Recursive echo over the whole TrackBuffer, each side on its own:
/// x[n] = x[n] + gain * x[n - delay] for every frame n from delay on, where
/// x[n - delay] already carries its own echo, so a sound returns every delay
/// frames, each return gain times the one before, to the end of the buffer.
/// delay: frames; 3,969,000 or more leaves the buffer unchanged, and 0 scales
/// every sample once by 1 + gain.
/// gain: linear feedback gain, single precision.
void addEcho(std::uint32_t delay, float gain);
