#pragma once

#include <cstdint>

#include "sound/sample_span.h"

/// Adds gain x TrackBuffer into MixBuffer over all 7,938,000 samples.
/// Product and sum are formed in double and rounded once to single per
/// sample, so the mix depends on the order in which tracks are added.
/// gain: a single-precision linear gain, any value; nothing is clamped.
/// Whatever the spans say, every sample is mixed; both spans are left whole.
void mixTrack(float gain);

/// The same mix-in for the frames [first, last) alone, 0 to 3,969,000, of a
/// track held elsewhere: `track` is the left sample of frame `first`, and
/// the 2 (last - first) samples from it are the track's.
void mixFrames(const float* track, std::int32_t first, std::int32_t last, float gain);

/// The mix-in of the samples [begin, end) (0 to SND_BUFFER_SAMPLES) where
/// TrackBuffer holds +0.0, without reading it: the sum of a mix sample and
/// gain x +0.0 is that sample, but for a -0.0 of the mix, which a gain
/// without sign turns into +0.0, and a gain that is not finite, which makes
/// every sum NaN. So only the samples within MixSpan change, unless the gain
/// is not finite: then every one of them does, and MixSpan grows to cover
/// them.
void mixSilentSamples(std::int32_t begin, std::int32_t end, float gain);

/// The mix-in of `count` samples of a track into a mix held elsewhere (a
/// tile of it): mix[i] = single(mix[i] + gain x track[i]), as mixTrack.
void mixSamplesInto(float* mix, const float* track, std::int32_t count, float gain);

/// mixSamplesInto over a mix of +0.0 that is not read: mix[i] = single(+0.0
/// + gain x track[i]), the sum turning a product of -0.0 into +0.0 as it
/// does in the mix.
void mixSamplesIntoSilence(float* mix, const float* track, std::int32_t count, float gain);

/// The same where the track's samples are all +0.0, without reading them:
/// as mixSilentSamples, -0.0 of the mix becomes +0.0 for a gain without
/// sign, nothing changes for a negative one, and every sample becomes NaN
/// for a gain that is not finite.
void mixSilenceInto(float* mix, std::int32_t count, float gain);
