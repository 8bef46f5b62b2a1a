#pragma once

/// Converts all 7,938,000 samples of MixBuffer in place to signed 16-bit
/// words: sample i times 32767, truncated toward zero, low 16 bits kept, so
/// that 1.0 gives 32767 and a product of 32,768 or more wraps (2.0 gives -2).
/// No clamping, rounding or dither. One ascending pass: word i lands on bytes
/// 2i and 2i + 1, which sample i's own read at byte 4i has already passed.
/// Only the words that can differ from the bytes already there are written:
/// those of the samples in MixSpan, and the zero words over the bytes that
/// still held those samples. MixSpan then covers the bytes that may be
/// non-zero: the words, and the second half's stale samples.
void convertToPcm16();
