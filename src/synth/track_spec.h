#pragma once

#include <cstdint>

#include "synth/step_string.h"

/// One render of a piece or a song: what renderTrack takes, and where it
/// comes from. The built-in piece's schedule holds seven; a song holds one
/// for each voice of each of its tracks, its steps in the song's own storage.
struct TrackSpec {
    std::int32_t channel = 0; ///< instrument number; -2^31 to 16 render
    /// Codes to render, ended by STEP_END or after SND_UNIT_NUM of them.
    StepString steps = nullptr;
    float mixGain = 0.0f;   ///< linear gain of the finished track in the mix
    float leftGain = 0.0f;  ///< linear gain of every left sample
    float rightGain = 0.0f; ///< linear gain of every right sample
    /// Not rendered and not mixed in: the noise source only advances as the
    /// render would have advanced it, so that later tracks sound the same.
    bool muted = false;
    /// The track it comes from, counted from 1 as written, and its voice
    /// there, from 1: a track with chords has a render per voice. The
    /// renderer does not read them.
    std::int32_t track = 1;
    std::int32_t voice = 1;
};
