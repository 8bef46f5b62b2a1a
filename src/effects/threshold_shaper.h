#pragma once

#include <cstdint>

/// Threshold gain shaper over TrackBuffer, sample by sample, both sides
/// alike: each magnitude m is scaled by gainAtOrAbove when m >= threshold and
/// by gainBelow otherwise, its sign kept; zero stays zero.
/// start: first sample index (not frame); 7,938,000 or more changes nothing,
/// and an odd start leaves the left side of its frame alone.
/// Whatever TrackSpan says, every sample from `start` on is processed; the
/// span is left whole.
void shapeTrack(std::uint32_t start, float threshold, float gainAtOrAbove, float gainBelow);
