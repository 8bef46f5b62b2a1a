/*
 * Multiplies up from the base one semitone at a time, so the work grows with the note.
 */
#include "synth/note_pitch.h"

namespace {

constexpr float BaseIncrement = 0.00037237367f; // bit pattern 0x39C33B26
constexpr float SemitoneRatio = 1.0594631f;

} // namespace

float noteIncrement(std::int32_t note)
{
    float increment = BaseIncrement;
    for (std::int32_t i = 0; i < note; ++i) {
        increment = static_cast<float>(static_cast<double>(increment) * SemitoneRatio);
    }
    return increment;
}
