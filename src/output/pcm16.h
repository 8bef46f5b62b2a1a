#pragma once

#include <cstdint>

/// Converts all 7,938,000 samples of MixBuffer in place to signed 16-bit
/// words: sample i times 32767, truncated toward zero, low 16 bits kept, so
/// that 1.0 gives 32767 and a product of 32,768 or more wraps (2.0 gives -2).
/// No clamping, rounding or dither. One ascending pass: word i lands on bytes
/// 2i and 2i + 1, which sample i's own read at byte 4i has already passed.
/// Only the words that can differ from the bytes already there are written:
/// those of the samples in MixSpan, and the zero words over the bytes that
/// still held those samples. MixSpan then covers the bytes that may be
/// non-zero: the words, and the second half's stale samples.
/// A product beyond the range of a 32-bit integer, or NaN, truncates to
/// -2^31, as the processor's own conversion gives, and so to the word 0.
void convertToPcm16();

/// The words of `frames` frames of a mix held elsewhere (a tile of it, 2
/// frames samples at `mix`), converted as convertToPcm16 converts each
/// sample, written in place of the words of the frames from `first` on
/// (0 to 3,969,000 - frames) in the converted storage: bytes 4 first on of
/// MixBuffer's. The caller keeps MixSpan covering them.
void convertFramesToPcm16(const float* mix, std::int32_t first, std::int32_t frames);

/// The 7,938,000 words of the converted mix, in the first half of
/// MixBuffer's storage; meaningful after convertToPcm16. For handing to code
/// that reads them as 16-bit words (a sound file's encoder, the device);
/// this program's own code reads them bytewise.
const std::int16_t* pcmWords();
