#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "import/imported_song.h"
#include "midi/midi_file.h"

// A Standard MIDI File brought in as a song, to be written out as a song
// file that a person can read and change (song_text_writer.h).
//
// A file that wave-export wrote, and that no other program has changed
// since, carries the song's record (midi_song_record.h): the song comes back
// from it exactly, render for render. Any other file is read from its notes:
//
// - Time: the tempo in force at its start is the song's, a unit a
//   sixteenth note of it; a tempo beyond SlowestTempo or FastestTempo is
//   doubled or halved into them, a unit then being a 32nd or an eighth note.
//   Later tempo changes are not followed, and are told. Every note's start
//   and end go to the nearest unit; a note keeps at least one.
// - Tracks: a song track for each MIDI track and channel that has notes, in
//   the order of the file and of the channels; notes that sound at once are
//   a chord (at most MostChordNotes; the rest are told). A unit where a note
//   starts or stops while others sound strikes those others again, since a
//   unit of a track either holds all its voices or starts a chord.
// - Instruments: a melodic channel plays the channel of the renderer that
//   sounds most like the program it has at its first note; the percussion
//   channel becomes the noise instruments, the bass drums and toms on
//   channel 10 and every other key on channel 11, each hit ringing until
//   the next or for a beat at most. Keys 0 and 127, which have no code of
//   their own, move an octave inwards.
// - Loudness: each track's mix is in proportion to the mean velocity of its
//   notes, and all of them together are such that the whole mix stays below
//   full scale whatever sounds at once.
// - Names: the file's first name is the title, each track's name stands in
//   a comment before it.

/// Reads the file `bytes`, called `name` in the heading, into a song. False,
/// with `fault` set, when it is no Standard MIDI File (readMidiFile), its
/// tracks play one after another (format 2), or it holds no note.
bool importMidi(std::span<const unsigned char> bytes, std::string_view name, ImportedSong& imported,
                MidiReport& fault);

/// A MIDI file as the text of a song file (song_text_writer.h), and what
/// the reading had to tell, in the order found.
struct MidiSongText {
    std::string text;
    std::vector<MidiReport> warnings;
};

/// importMidi, then the song's text with its comments: the one way from a
/// MIDI file's bytes to a song file, for every front end. False, with
/// `fault` set, where importMidi is.
bool midiFileAsSongText(std::span<const unsigned char> bytes, std::string_view name, MidiSongText& song,
                        MidiReport& fault);
