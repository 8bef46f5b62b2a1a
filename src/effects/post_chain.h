#pragma once

#include <cstdint>

/// The effects every rendered track passes through before the mix, in place
/// over the whole TrackBuffer: two recursive echoes for every channel, then a
/// high boost for channel 2 and a low-pass for channel 11.
void applyPostChain(std::int32_t channel);
