#pragma once

/// Adds gain x TrackBuffer into MixBuffer over all 7,938,000 samples.
/// Product and sum are formed in double and rounded once to single per
/// sample, so the mix depends on the order in which tracks are added.
/// gain: a single-precision linear gain, any value; nothing is clamped.
void mixTrack(float gain);
