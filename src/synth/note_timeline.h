#pragma once

#include <cstdint>

#include "synth/note_envelope.h"
#include "synth/step_string.h"

// A note's course from its start, kept for the next note of the same code on
// the same instrument. Every note starts its voice at phase 0.0 with the
// increment of its code, and every frame takes the same single-precision
// steps on them; so the phase of frame k of a note, and with it the value of
// an instrument that draws no noise, depends on the instrument, the envelope
// class, the code and k alone, and so it does through the holds that follow
// the note. A timeline holds those values, or, for the instruments that
// draw noise, the phases, as far as a note of its code has held: a note
// that repeats reads what the one before it worked out, the same to the bit.
// The timelines share one fixed store; once it is full, and past
// NoteTimelineFrames, a voice steps frame by frame as before.

/// Frames of one piece of the store, 1,024.
inline constexpr std::int32_t TimelineChunkFrames = 1024;

/// Frames from a note's start that a timeline holds at most: those for
/// which the table of a note's amplitudes holds them too (about 3 s).
inline constexpr std::int32_t NoteTimelineFrames = NoteEnvelopeFrames;
static_assert(NoteTimelineFrames % TimelineChunkFrames == 0);

/// Frames that all timelines together hold at most: 2 MiB of floats, about
/// 190 units of the piece.
inline constexpr std::int32_t TimelineStoreFrames = 512 * TimelineChunkFrames;

/// The instruments that keep timelines apart: 0 to InstrumentKinds - 1.
inline constexpr std::int32_t InstrumentKinds = 7;

/// One note's course: frames [0, filled) are held, each in the piece of
/// the store that chunks names; the voice's phase and increment after them
/// are kept, so that the timeline can grow from there.
struct NoteTimeline {
    std::int32_t filled;  ///< frames held, 0 to NoteTimelineFrames
    float phase;          ///< the voice's phase after frame filled - 1 (0.0 before the first)
    float increment;      ///< its increment then, cycles per frame
    std::uint16_t chunks[NoteTimelineFrames / TimelineChunkFrames]; ///< by chunk of frames: where in the store
};

/// The timeline of `code` (a note, 1 to 254 but 127) on instrument kind
/// `instrument` in the envelope class that `falling` names; empty the first
/// time, with the phase and increment of a note's start.
NoteTimeline& noteTimelineOf(std::int32_t instrument, bool falling, StepCode code);

/// The frames of the chunk of `timeline` that holds `frame` (0 to
/// NoteTimelineFrames - 1), frame - frame % TimelineChunkFrames at the
/// pointer: taken from the store for it when none has been yet, unless the
/// store is full; null then, and for a frame at or past NoteTimelineFrames.
float* timelineChunk(NoteTimeline& timeline, std::int32_t frame);

/// Forgets every timeline, and the store is empty again, as at the start of
/// the program: for benchmarks that time a render as the first of its
/// process. A timeline taken before must not be used after it.
void forgetNoteTimelines();
