#pragma once

#include <cstddef>

#include "sound/sound_constants.h"

// The whole piece pinned to the bit, as SHA-256 digests. They never change:
// a change to the sound shows here first.

/// The 31,752,000 bytes of the float mix, before the PCM conversion.
inline constexpr char GoldenMixDigest[] = "251a02494ccc3ca0bafce3de111833ef98127f610056d846fc3f316b224a28ca";

/// The 15,876,000 bytes of PCM that the device is handed.
inline constexpr char GoldenPcmDigest[] = "8b41aab9625ae54ba85d1ec784948c48418e8d02a6b98f0e68427025c4f97b2b";

/// The length of the PCM: the first half of the converted mix.
inline constexpr std::size_t PcmBytes = 2 * static_cast<std::size_t>(SND_BUFFER_SAMPLES);
