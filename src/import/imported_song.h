#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_file.h"
#include "song/song.h"

// A song as a MIDI file brings it in, and what the two ways of reading one
// (recorded_song.h, notes_song.h) share: the units of its renders' codes,
// the names in the file, the words for bars and tempos.

/// A song read from a MIDI file, with the comments that go with its text.
struct ImportedSong {
    Song song;
    /// Lines of comment to stand at the top of the text, without the "#".
    std::vector<std::string> heading;
    /// For each track of the song, in order: the lines of comment to stand
    /// before its [[render]], without the "#".
    std::vector<std::vector<std::string>> trackNotes;
    /// What the reading left out or changed, in the order found, each at the
    /// byte offset of the event it is about or at NoByteOffset.
    std::vector<MidiReport> warnings;
};

/// Units to a bar in the song's text.
inline constexpr std::int32_t BarUnits = 16;

/// The units of a render's codes: those before its end code.
std::size_t unitsOf(const std::vector<StepCode>& codes);

/// Whether `code` is a note: neither a hold, a rest nor the end.
bool isNote(StepCode code);

/// The codes the renderer reads for `units` written: they end with the end
/// code unless they fill the track's `capacity`.
std::vector<StepCode> rendererCodes(std::vector<StepCode> units, std::int32_t capacity);

/// The first track name in `track` of the file read from `bytes`, as its
/// bytes stand; empty for none.
std::string_view firstName(std::span<const unsigned char> bytes, const MidiTrack& track);

/// A whole number in decimal digits.
std::string number(std::uint64_t value);

/// `value` with `digits` decimals.
std::string decimal(double value, int digits);

/// A tempo as a person writes it: at most two decimals, none that are 0.
std::string tempoText(double tempo);

/// "bar N" of unit `unit`, bars counted from 1.
std::string barOf(std::uint64_t unit);
