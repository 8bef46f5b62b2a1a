#pragma once

#include <cstdint>

// The fixed dimensions of the sound: every buffer, loop bound and device
// setting is derived from these numbers.

/// Frames per second at which the mix is rendered and played.
inline constexpr std::int32_t SND_SAMPLE_RATE = 22050;

/// Frames per sound unit (one step code): 2756 / 22050 s, just under 1/8 s.
inline constexpr std::int32_t SND_UNIT_FRAMES = 2756;

/// Capacity of a track in sound units; a track never renders more codes.
inline constexpr std::int32_t SND_UNIT_NUM = 1440;

/// Samples per buffer: 3,969,000 interleaved stereo frames, 180 s.
/// A multiple of ten, so per-sample passes may be unrolled by ten.
inline constexpr std::int32_t SND_BUFFER_SAMPLES = 7938000;

/// Interleaved channels of a frame: left, then right.
inline constexpr std::int32_t SND_CHANNELS = 2;

/// Stereo frames per buffer, 0 to 3,968,999.
inline constexpr std::int32_t SND_BUFFER_FRAMES = SND_BUFFER_SAMPLES / SND_CHANNELS;

/// Bytes of one frame of the 16-bit PCM that is played: two words.
inline constexpr std::int32_t SND_PCM_FRAME_BYTES = 2 * SND_CHANNELS;

static_assert(SND_BUFFER_SAMPLES == 180 * SND_SAMPLE_RATE * SND_CHANNELS);
static_assert(SND_BUFFER_SAMPLES % 10 == 0);
// A full track leaves the last 360 frames to the echo tails alone.
static_assert(SND_BUFFER_FRAMES - SND_UNIT_NUM * SND_UNIT_FRAMES == 360);
