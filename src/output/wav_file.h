#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The words as a WAV file: 16-bit stereo PCM at SND_SAMPLE_RATE, the words
// themselves after a header that carries their true length, so that the
// file can be written in one pass, also to a pipe. Every front end that
// writes a WAV writes these bytes.

/// The header of a WAV file of `frames` frames (0 to SND_BUFFER_FRAMES): the
/// RIFF and WAVE marks, the format of the words and the head of their data
/// chunk. The file is the header, then the frames' words, little-endian,
/// left then right.
std::vector<unsigned char> wavHeader(std::int32_t frames);

/// The bytes of the words of `frames` frames in a WAV file's data chunk.
std::size_t wavDataBytes(std::int32_t frames);
