#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The kind of file written: sound, or the notes alone as a Standard MIDI
/// File, which is written from the song without rendering it.
enum class SoundContainer { Wav, Flac, Midi };

/// False in a build without a FLAC encoder (Windows: Debian has no sound-file
/// library for it), where FLAC is refused before anything is rendered.
extern const bool FlacEncoderAvailable;

/// Writes `frames` interleaved stereo frames of 16-bit samples at the piece's
/// 22,050 frames per second as a complete file of the given kind, header
/// included, to `descriptor`, which stays open. A WAV's header carries the
/// true length from its first byte, so a pipe will do; a FLAC is finished by
/// the encoder seeking back, so it needs a regular file open for writing at
/// its start. No copy of the sound is held. A title, when not empty, is
/// written as the piece's name: in a WAV's LIST chunk, in a FLAC's Vorbis
/// comment TITLE (as flacTitleOf gives it). False, with `problem` set to the system's or the encoder's
/// message, when encoding or a write fails (a full disk, a size limit, a
/// reader that went away). container: Wav or Flac.
bool writeSoundFile(int descriptor, const std::int16_t* words, std::int32_t frames, SoundContainer container,
                    std::string_view title, std::string& problem);
