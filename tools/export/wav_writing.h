#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Writes `frames` interleaved stereo frames of 16-bit samples as a WAV to
/// `descriptor`: the header (output/wav_file), which carries the true length
/// from its first byte and the title when it is not empty, then the words as
/// they lie. False, with `problem` set to the system's message, when a write
/// fails.
bool writeWav(int descriptor, const std::int16_t* words, std::int32_t frames, std::string_view title,
              std::string& problem);
