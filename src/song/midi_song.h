#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

// A song's notes as a Standard MIDI File, for a notation program or another
// synthesizer: what was written, not what the instruments make of it.
//
// Format 1, 480 ticks to the quarter note, a unit of 1/8 s being a
// sixteenth at 120 beats a minute. The first track holds the tempo, 4/4 and
// the song's title; then one track per render that sounds, in render order
// (a chord track gives one per voice, a muted render or one on a channel
// above 16 none): a note starts on its unit, holds go on with it, and a
// rest, the next note or the end of the steps ends it. The note number is
// the code. Renders on the noise channels, 10 and 11, play on the
// percussion channel, MIDI's channel 10; the others take the remaining
// fifteen channels in turn. Notes 128 to 254 have no MIDI number: they are
// left out, and only end the note before them.

/// The file's bytes, and what had to be left out.
struct MidiSong {
    std::vector<unsigned char> bytes;
    /// Notes 128 to 254 left out, each with the track (numbered as written)
    /// that holds it; in render order.
    std::vector<std::int32_t> tracksOfNotesLeftOut;
};

/// The most renders that a MIDI file of a song can hold: MIDI counts its
/// tracks in 16 bits, and the first one is the tempo's.
inline constexpr std::size_t MostMidiRenders = 65534;

/// The MIDI file of `song`. False, with `problem` set, when more than
/// MostMidiRenders renders sound.
bool midiSongOf(const Song& song, MidiSong& midi, std::string& problem);
