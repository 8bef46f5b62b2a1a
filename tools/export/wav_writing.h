#pragma once

#include <cstdint>
#include <string>

/// Writes `frames` interleaved stereo frames of 16-bit samples as a WAV to
/// `descriptor`: the header (output/wav_file), which carries the true length
/// from its first byte, then the words as they lie. False, with `problem` set
/// to the system's message, when a write fails.
bool writeWav(int descriptor, const std::int16_t* words, std::int32_t frames, std::string& problem);
