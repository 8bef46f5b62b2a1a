#pragma once

#include <string>
#include <string_view>

#include "song/song.h"

// What MIDI has no words for, kept in a MIDI file of a song so that reading
// the file back restores the song exactly: the tempo and swing as the song
// has them, and every render as the renderer takes it (its track and voice,
// channel, gains, whether it is muted, and its codes, notes above 127
// among them). It is the data of a sequencer-specific meta event, which
// other programs skip: the non-commercial manufacturer's byte 0x7D, then
// "wave" and the record's version, then the values in big-endian order:
//
//   tempo, swing          IEEE double bits, 8 bytes each
//   renders               4 bytes, then for each render:
//     track, voice        4 bytes each
//     channel             4 bytes, two's complement
//     mix, left, right    IEEE float bits, 4 bytes each
//     muted               1 byte, 0 or 1
//     codes               4 bytes of count, then a byte each, as in steps
//
// The title is the file's sequence name, and the notes that other programs
// play stand in the tracks as they always do.

/// The record of `song`'s tempo, swing and renders.
std::string songRecordOf(const Song& song);

enum class SongRecordReading {
    /// The data is another program's, or a later version's.
    NotOurs,
    /// `song` holds the tempo, swing and renders as written, neither its
    /// timing nor its title. Nothing is checked but the record's own form:
    /// the values may be any that their bytes hold.
    Read,
    /// It begins as a record and is not one: cut short, or too long.
    Damaged,
};

/// Reads the data of a sequencer-specific meta event into `song`.
SongRecordReading readSongRecord(std::string_view data, Song& song);
