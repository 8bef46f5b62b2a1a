#pragma once

#include "sound/sample_span.h"
#include "sound/sound_constants.h"

// The program's whole sample store, the ground that every stage stands on:
// every stage reaches these directly; none receives them as an argument.
// They are static, zero at start, never freed.

/// One track at a time, for the passes over the whole buffer: the effects
/// rework it in place, mixTrack adds it into the mix. The renderer works in
/// a tile of its own and leaves the finished track here only when asked to
/// (KeepWholeTracks). Interleaved left, right; full scale is 1.0 and nothing
/// clamps.
extern float TrackBuffer[SND_BUFFER_SAMPLES];

/// The running sum of the tracks, rounded to single precision after each one.
/// After the PCM conversion its first 15,876,000 bytes hold the 16-bit words
/// that the device plays; the second half is stale and never read again.
extern float MixBuffer[SND_BUFFER_SAMPLES];

/// The samples of TrackBuffer and of MixBuffer that may hold anything but
/// +0.0. Both are empty at start, when the buffers are zero. The reset, the
/// renderer and the PCM conversion rely on them and keep them; the effects
/// and mixTrack on their own run over the whole buffers and leave the spans
/// of the buffers they use whole. Code that writes a buffer directly must
/// widen its span (to WholeBuffer, say) before it calls any of these.
extern SampleSpan TrackSpan;
extern SampleSpan MixSpan;

/// Zeroes both buffers: the samples their spans cover, since all others
/// already hold +0.0. Both spans are empty afterwards; at program start,
/// when both are empty, it writes nothing at all.
void clearSound();

/// Sets the samples of `span` in `buffer` (one of the two) to +0.0.
void clearSamples(float* buffer, SampleSpan span);
