#pragma once

#include <array>
#include <cstdint>

#include "synth/track_spec.h"

/// The seven renders of the piece, in render order, tracks 1 to 7, none
/// muted. The order belongs to the result: the mix is rounded to single
/// precision after every track.
extern const std::array<TrackSpec, 7> TrackSchedule;

/// renderSchedule of the piece, TrackSchedule, from silence.
void renderPiece();
