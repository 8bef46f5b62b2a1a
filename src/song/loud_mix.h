#pragma once

#include <span>
#include <string>

#include "output/mix_peak.h"
#include "synth/track_spec.h"

// What to tell a composer whose mix goes beyond full scale, where its 16-bit
// words wrap around to the other sign: where, by how much, which tracks make
// most of it, and one factor for every mix gain that brings it below 1.0.

/// The warning for a render of `renders` whose mix peaked at `peak`, with
/// `shares` what each of them added to the mix at that sample (by render,
/// as peakShares gives them; may be empty): one line without its
/// end, "warning: the mix reaches 1.99 times full scale at 0.00 s, most of
/// it from track 1 (1.99); beyond 1.0 its 16-bit words wrap around to the
/// other sign: multiply every mix gain by 0.50 or less". Tracks are as the
/// renders number them (a song's [[render]] tables, from 1), the voices of a
/// chord added together; at most three are named, those that push the peak furthest.
/// Empty when the peak is below FirstWrappingMagnitude.
std::string loudMixWarning(std::span<const TrackSpec> renders, const MixPeak& peak, std::span<const double> shares);

/// The factor for every mix gain that brings a peak of `magnitude` (above
/// 0) below 1.0 with room to spare, rounded down to two decimals (two
/// significant digits below 0.01).
double quieterGainFactor(double magnitude);
