#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The kind of sound file written.
enum class SoundContainer { Wav, Flac };

/// Encodes `frames` interleaved stereo frames of 16-bit samples at the
/// piece's 22,050 frames per second as a complete file of the given kind,
/// header included, into `image`. The file is assembled in memory so that
/// its header carries the true length even when it then goes to a pipe,
/// where it could not be rewritten afterwards. False, with `problem` set to
/// the encoder's message, when encoding fails; std::bad_alloc when there is
/// no memory for the image.
bool encodeSound(const std::int16_t* words, std::int32_t frames, SoundContainer container,
                 std::vector<unsigned char>& image, std::string& problem);

/// The same file written straight to `descriptor`, a regular file open for
/// writing at its start, which the encoder may seek in to finish the header;
/// no copy of the sound is held. The descriptor stays open. False, with
/// `problem` set, when encoding or a write fails (a full disk, a size limit).
bool writeSoundFile(int descriptor, const std::int16_t* words, std::int32_t frames, SoundContainer container,
                    std::string& problem);
