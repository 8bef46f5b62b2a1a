#pragma once

#include <cstdint>

// The amplitudes of a note, frame by frame from its start. Every note starts
// at amplitude 1.0, and each frame that its voice steps through takes the
// same operations on it (channel 1's raise, the envelope's decay), whatever
// the note: so the amplitude of a voice is that of the frames stepped since
// its note began, the same for every note of an envelope class. A table of
// them, worked out once as far as the notes reach, spares the render that
// serial chain of roundings in every frame.

/// Frames from a note's start for which the table holds the amplitudes:
/// about 3 s, longer than most notes.
inline constexpr std::int32_t NoteEnvelopeFrames = 65536;

/// The amplitudes that the frames [from, from + count) after a note's start
/// are scaled by (channel 1's raised, for `raises`), for a voice whose
/// envelope decays the amplitude by `decay` each frame (one of the envelope
/// classes'); and, in `after`, the voice's amplitude after them. Null, with
/// `after` untouched, where they reach beyond NoteEnvelopeFrames.
/// from: 0 or more; count: 1 to NoteEnvelopeFrames.
const float* noteAmplitudes(float decay, bool raises, std::int32_t from, std::int32_t count, float& after);
