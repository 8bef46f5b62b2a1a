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
// The timelines share one store of fixed size, which the render in time
// order lends them for one render (lendTimelineStore); once it is full, and
// past NoteTimelineFrames, a voice steps frame by frame as before.

/// Frames of one piece of the store, 1,024.
inline constexpr std::int32_t TimelineChunkFrames = 1024;

/// Frames from a note's start that a timeline holds at most: those for
/// which the table of a note's amplitudes holds them too (about 3 s).
inline constexpr std::int32_t NoteTimelineFrames = NoteEnvelopeFrames;
static_assert(NoteTimelineFrames % TimelineChunkFrames == 0);

/// Frames that all timelines together hold at most, the size of the store
/// that a render lends them: 2 MiB of floats, about 190 units of the piece.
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
    float startIncrement; ///< the increment of the note's code, at its start
    std::uint16_t chunks[NoteTimelineFrames / TimelineChunkFrames]; ///< by chunk of frames: where in the store
};

/// The timeline of `code` (a note, 1 to 254 but 127) on instrument kind
/// `instrument` in the envelope class that `falling` names; empty the first
/// time, with the phase and increment of a note's start.
NoteTimeline& noteTimelineOf(std::int32_t instrument, bool falling, StepCode code);

/// The frames of the chunk of `timeline` that holds `frame` (0 to
/// NoteTimelineFrames - 1), frame - frame % TimelineChunkFrames at the
/// pointer: taken from the store for it when none has been yet, unless the
/// store is full or none is lent; null then, and for a frame at or past
/// NoteTimelineFrames.
float* timelineChunk(NoteTimeline& timeline, std::int32_t frame);

/// Forgets every timeline and lends them the TimelineStoreFrames floats at
/// `store` (whatever they hold), or none for null: at the start of a render,
/// and when its store must go back to other use. No timeline taken before
/// may be used after it.
void lendTimelineStore(float* store);

/// The floats at the start of the store lent that timelines have taken so
/// far: the store's other floats are as they were lent. 0 to
/// TimelineStoreFrames.
std::int32_t timelineStoreUsed();
