#pragma once

#include <cstdint>
#include <vector>

#include "midi/midi_file.h"

// The notes of a MIDI track: each note-on paired with the note-off that
// ends it. A note-on of velocity 0 is a note-off; a note-on of a key that
// still sounds on its channel ends the note before and starts a new one; a
// note-off of a key that does not sound is nothing; a note that is never
// ended ends with its track's last event.

struct MidiNote {
    /// Ticks from the track's start; start <= end.
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    /// Byte offset of the note-on in the file.
    std::uint32_t offset = 0;
    std::uint8_t channel = 0; ///< 0 to 15
    std::uint8_t key = 0;     ///< 0 to 127
    std::uint8_t velocity = 0; ///< of the note-on: 1 to 127
};

/// The notes of `track`, in the order of their starts (of their note-ons in
/// the file, where two start on the same tick).
std::vector<MidiNote> notesOfTrack(const MidiTrack& track);
