#pragma once

#include <cstdint>

/// Phase increment of a note, in cycles per frame (times SND_SAMPLE_RATE for
/// Hz). note: any value; 0 or less gives the base 0.00037237367 (8.2 Hz).
/// Each semitone is one multiplication by single 1.0594631, stored as single
/// before the next, so the result drifts from an exact 2^(note/12) scale.
/// Notes from 125 up lie above half the frame rate and are used unchanged.
float noteIncrement(std::int32_t note);
