#pragma once

#include <span>

#include "import/imported_song.h"
#include "midi/midi_file.h"

// A MIDI file that wave-export wrote: the song comes back from the record in
// its first track (midi_song_record.h) exactly, as long as the file's notes
// are still those that wave-export wrote for it.

enum class RecordedSong {
    /// The file has no record: another program wrote it.
    None,
    /// The song is the record's, title and all.
    Restored,
    /// The record is damaged, or no longer matches the notes: the song must
    /// be read from the notes, and a warning says so.
    Changed,
};

/// Looks for the record in `file`, read from `bytes`, and restores the
/// song of it into `imported`.
RecordedSong readRecordedSong(std::span<const unsigned char> bytes, const MidiFile& file, ImportedSong& imported);
