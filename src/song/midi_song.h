#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/song.h"

// A song's notes as a Standard MIDI File: for a notation program or another
// synthesizer, which play what was written on General MIDI's instruments,
// and for wave-import, which reads the same song back from it exactly.
//
// Format 1, 480 ticks to the quarter note, a unit being a sixteenth: 120
// ticks, and with swing S, of each pair of units (240 ticks) the first
// floor(240 S + 0.5) and the second the rest. The first track holds the
// title as the sequence name, a set-tempo event of floor(60,000,000 / B +
// 0.5) microseconds a quarter for the tempo B, 4/4, and the song's record
// (midi_song_record.h), which other programs skip. Then one track per render
// that sounds, in render order (a chord track gives one per voice; a muted
// render or one on a channel above 16 none, though the record keeps them): a
// note starts on its unit, holds go on with it, and a rest, the next note or
// the end of the steps ends it.
//
// A melodic render plays the General MIDI program that sounds most like its
// instrument (midi_instruments.h), its note number as the key, on a channel
// of its own while there are channels and then on one it shares with a
// render of the same program. Renders on the noise channels play on the
// percussion channel, each note on the key of their instrument. Notes 128
// to 254 have no MIDI number: they are left out, and only end the note
// before them.

/// The file's bytes, and what had to be left out.
struct MidiSong {
    std::vector<unsigned char> bytes;
    /// Notes 128 to 254 left out, each with the track (numbered as written)
    /// that holds it; in render order.
    std::vector<std::int32_t> tracksOfNotesLeftOut;
};

/// A note as a track of the file holds it.
struct MidiSongNote {
    /// Ticks from the start of the song; start < end.
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t key = 0; ///< 0 to 127
};

/// The track of the file that a render that sounds becomes.
struct MidiRenderTrack {
    /// Its index in the song's renders.
    std::size_t render = 0;
    /// The MIDI channel, 0 to 15; MidiPercussionChannel for a noise render.
    std::uint8_t channel = 0;
    /// The General MIDI program of a melodic render, 0 to 127.
    std::uint8_t program = 0;
    std::vector<MidiSongNote> notes;
    /// Notes 128 to 254 left out.
    std::int32_t notesLeftOut = 0;
};

/// The most renders that a MIDI file of a song can hold: MIDI counts its
/// tracks in 16 bits, and the first one is the tempo's.
inline constexpr std::size_t MostMidiRenders = 65534;

/// Ticks in a quarter note, and so in a beat, of the file.
inline constexpr std::uint16_t MidiTicksPerQuarter = 480;

/// The set-tempo event's microseconds a quarter for `tempo` beats a minute
/// (SlowestTempo to FastestTempo): 500,000 at BuiltinTempo.
std::uint32_t microsecondsPerQuarter(double tempo);

/// The tick on which unit `unit` (0 up to a track's capacity) starts, with
/// `swing` (EvenSwing to MostSwing).
std::uint32_t unitTick(double swing, std::int32_t unit);

/// The tracks that the renders of `song` that sound become, in render
/// order, as midiSongOf writes them.
std::vector<MidiRenderTrack> midiRenderTracksOf(const Song& song);

/// The MIDI file of `song`. False, with `problem` set, when more than
/// MostMidiRenders renders sound.
bool midiSongOf(const Song& song, MidiSong& midi, std::string& problem);
