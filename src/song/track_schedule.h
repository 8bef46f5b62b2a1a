#pragma once

#include <array>
#include <cstdint>

#include "synth/step_string.h"

/// One render of a piece: the arguments of one renderTrack call.
struct TrackSpec {
    std::int32_t channel; ///< instrument number; -2^31 to 16 render
    StepString steps;     ///< codes to render, ended by STEP_END or after SND_UNIT_NUM
    float mixGain;        ///< linear gain of the finished track in the mix
    float leftGain;       ///< linear gain of every left sample
    float rightGain;      ///< linear gain of every right sample
};

/// The seven renders of the piece, in render order. The order belongs to the
/// result: the mix is rounded to single precision after every track.
extern const std::array<TrackSpec, 7> TrackSchedule;
