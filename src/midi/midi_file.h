#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A Standard MIDI File read into its tracks of timed events, as another
// program wrote it: nothing is assumed of the writer but the file format.
// Every fault is told with the byte offset where the reading stopped and
// what was expected there, so that a damaged file can be looked at in any
// hex viewer; nothing is read past the bytes given.
//
// Running status is taken, also across meta and system exclusive events,
// as many writers carry it on there; a track ends at its end-of-track event
// or at the end of its chunk, whichever comes first, and chunks of other
// kinds between the tracks are skipped.

/// The largest file read, 64 MB: a MIDI file of a song is far smaller, and
/// wave-export's largest (1024 renders full of notes at the fastest tempo)
/// is about half of it.
inline constexpr std::size_t MidiFileMaxBytes = std::size_t{64} << 20;

/// What a reading found at a place in the file: a fault, or a warning. The
/// message is one line, without the file's name.
struct MidiReport {
    /// Byte offset in the file, from 0; NoByteOffset for a finding about the
    /// whole file.
    std::size_t offset = 0;
    std::string message;
};

inline constexpr std::size_t NoByteOffset = static_cast<std::size_t>(-1);

/// One event of a track.
struct MidiEvent {
    enum class Kind : std::uint8_t { Channel, Meta, SystemExclusive };
    Kind kind = Kind::Channel;
    /// Channel: the status byte, 0x80 to 0xEF, the message in its high four
    /// bits and the channel (0 to 15) in its low ones. Meta: the meta type,
    /// 0 to 127. SystemExclusive: 0xF0 or 0xF7.
    std::uint8_t status = 0;
    /// Channel: the data bytes, 0 to 127; the second 0 for program change and
    /// channel pressure, which have one.
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    /// Ticks from the track's start.
    std::uint64_t tick = 0;
    /// Byte offset of the event in the file, after its delta time.
    std::uint32_t offset = 0;
    /// Meta and SystemExclusive: where the event's data stands in the file,
    /// and its length in bytes.
    std::uint32_t dataOffset = 0;
    std::uint32_t dataLength = 0;
};

/// The message of a channel event: its status byte's high four bits.
enum MidiMessage : std::uint8_t {
    MidiNoteOff = 0x80,
    MidiNoteOn = 0x90,
    MidiKeyPressure = 0xA0,
    MidiControlChange = 0xB0,
    MidiProgramChange = 0xC0,
    MidiChannelPressure = 0xD0,
    MidiPitchBend = 0xE0,
};

/// Meta types that this project reads or writes.
enum MidiMetaType : std::uint8_t {
    MidiMetaTrackName = 0x03,
    MidiMetaEndOfTrack = 0x2F,
    MidiMetaSetTempo = 0x51,
    MidiMetaTimeSignature = 0x58,
    MidiMetaSequencerSpecific = 0x7F,
};

struct MidiTrack {
    /// Byte offset of its "MTrk".
    std::uint32_t offset = 0;
    /// In the order of the file, and so of their ticks.
    std::vector<MidiEvent> events;
};

struct MidiFile {
    /// 0 (one track), 1 (tracks played together) or 2 (tracks played one
    /// after another), as the header says.
    std::uint16_t format = 0;
    /// As written: with the top bit clear, ticks per quarter note (1 to
    /// 32,767); with it set, SMPTE time (see smpteTicksPerSecond).
    std::uint16_t division = 0;
    /// The tracks of the file, in order; as many as the header claims.
    std::vector<MidiTrack> tracks;
};

/// Reads `bytes` (at most MidiFileMaxBytes) as a Standard MIDI File. False,
/// with `fault` set, when it is none (its start is not "MThd"), is cut short
/// (the header claims more tracks than there are, a chunk or an event runs
/// past the end), claims a length it does not have, or holds what no MIDI
/// file may: a data byte without a status, a status byte where a data byte
/// belongs, a delta time or length of more than four bytes, a time division
/// of 0, a system message other than exclusive and meta.
bool readMidiFile(std::span<const unsigned char> bytes, MidiFile& file, MidiReport& fault);

/// Ticks a second of a division in SMPTE time: frames a second (24, 25, 30,
/// or 29.97 for the drop-frame 29) times ticks a frame. 0 for a division in
/// ticks per quarter note.
double smpteTicksPerSecond(std::uint16_t division);

/// The data of a meta or system exclusive event of a file read from `bytes`.
std::string_view eventData(std::span<const unsigned char> bytes, const MidiEvent& event);

/// The three bytes of a set-tempo event as microseconds per quarter note;
/// 0 when its data is not three bytes long.
std::uint32_t tempoOfEvent(std::span<const unsigned char> bytes, const MidiEvent& event);
