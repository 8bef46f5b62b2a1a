#pragma once

#include <cstdint>

/// The number of frames up to and including the last frame in which either
/// side is not zero; 0 when every frame is silent. `words` holds `frames`
/// interleaved stereo frames of 16-bit samples, left then right.
std::int32_t audibleFrameCount(const std::int16_t* words, std::int32_t frames);
