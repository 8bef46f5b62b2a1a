#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sound/sound_constants.h"
#include "synth/step_string.h"

// The steps of a render as a composer writes them, and their expansion into
// what the renderer reads: one string of codes for each voice of the track.
//
//   C4 - E4 .       the unit tokens of step_text.h, one unit each
//   blanks and |    separate tokens; | is a bar line, which takes no unit
//   # ...           at the start of a token: a comment to the end of the line
//   ( TOKENS )*N    the tokens inside, N times in a row (1 up to the units
//                   a track holds); groups nest, and bar lines and comments
//                   may stand inside; ( and ) also end the token before them
//   @name           the tokens of the pattern `name`; a pattern may use
//                   other patterns, but never itself
//   C4+E4+G4        a chord: voice k plays the k-th note of every chord; a
//                   single note is a chord of one, on whose unit the other
//                   voices rest; - holds and . rests every voice
//
// All of it is text: a track renders exactly as its expansion written out
// flat, one render per voice. Nothing expands past the units a track holds,
// which the song's tempo and swing set (SND_UNIT_NUM at the piece's).
//
// Reading takes time in proportion to the text and the units it expands
// to: each pattern is expanded once, the first time a track needs it, and
// every later use copies its units; a group or a pattern without a unit
// costs nothing however often it plays.

/// How many units a track holds, and what the messages say sets it.
struct StepCapacity {
    /// 1 to 3,598: unitsThatFit of the song's timing.
    std::uint32_t units = SND_UNIT_NUM;
    /// Said after the count, as in " at tempo 150 and swing 0.6"; empty at
    /// the piece's timing.
    std::string setting;
};
/// The most groups that stand inside one another in one text.
inline constexpr std::size_t MostGroupDepth = 16;
/// The most patterns that stand inside one another, the outermost counted.
inline constexpr std::size_t MostPatternDepth = 16;

/// A named run of tokens, as a song's [patterns] table holds it.
struct StepPattern {
    std::string_view name;
    std::string_view text;
};

/// The first fault found in one text: the byte offset in that text of the
/// token it concerns, and one line saying what is wrong and what to write.
struct StepFault {
    std::size_t offset = 0;
    std::string message;
    /// For a use of a pattern that does not exist, the name used: the
    /// message says only that, and unknownPatternAdvice what was meant. Kept
    /// apart so that the search among the names is made for the one fault
    /// that is reported, not for every text that has one.
    std::string_view unknownPattern = {};
};

/// Where a text uses a pattern: the pattern's index and the byte offset of
/// the @ in that text.
struct PatternUse {
    std::size_t pattern = 0;
    std::size_t offset = 0;
};

/// One token of a text as read: a unit, a group's ( or )*N, or a use.
struct StepItem {
    enum class Kind : std::uint8_t { Unit, Open, Close, Use };
    Kind kind = Kind::Unit;
    /// Unit: how many codes it has, 1 to MostChordNotes.
    std::uint8_t width = 0;
    /// Byte offset of the token in its text, and its length in bytes.
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    /// Unit: index of its first code; Open: index of its Close; Close: the
    /// times the group plays; Use: the pattern's index.
    std::uint32_t value = 0;
};

/// A text read into its tokens, with the codes of its units beside them.
struct StepProgram {
    std::vector<StepItem> items;
    std::vector<StepCode> codes;
};

/// Units in a row, as an expansion makes them: each unit's codes, one for
/// a note, a hold or a rest, a chord's notes as written.
struct StepUnits {
    /// Per unit: how many codes it has, 1 to MostChordNotes.
    std::vector<std::uint8_t> widths;
    std::vector<StepCode> codes;
};

/// Every pattern of a song, read and checked, ready to be used. Built by
/// readPatterns; its fields are for step_expansion.cpp and its tests.
struct PatternBook {
    /// As given: names and texts are not copied, and must outlive the book.
    std::vector<StepPattern> patterns;
    std::map<std::string_view, std::size_t> names;
    std::vector<StepProgram> programs;
    StepCapacity capacity;
    /// Per pattern: its first fault of its own; an empty message for none.
    std::vector<StepFault> faults;
    /// Per pattern: false when it or a pattern it uses has a fault.
    std::vector<bool> usable;
    /// Per usable pattern: the units it expands to, and how many patterns
    /// deep it goes, itself counted.
    std::vector<std::uint32_t> units;
    std::vector<std::size_t> depths;
    /// Per pattern: its expansion, made the first time a track uses it
    /// (directly or through other patterns) and copied at every use.
    std::vector<bool> expanded;
    std::vector<StepUnits> expansions;
};

/// Reads every pattern, in the order given, and checks each of them: its
/// tokens, its groups, the patterns it uses (which must exist, never lead
/// back to it and go at most MostPatternDepth deep) and its length (at most
/// the units of `capacity`, as a track). A pattern that only uses a faulty
/// one has no fault of its own but cannot be used either. Names are taken
/// as given: the caller checks them.
PatternBook readPatterns(std::span<const StepPattern> patterns, const StepCapacity& capacity = {});

/// What to tell of a use of `name`, which is none of the book's patterns: the
/// fault's message with the pattern probably meant, or the names there are.
std::string unknownPatternAdvice(const PatternBook& book, std::string_view name);

/// The uses of patterns in pattern `pattern`'s text, in order.
std::vector<PatternUse> usesInPattern(const PatternBook& book, std::size_t pattern);

/// What a track's steps expand to.
struct TrackExpansion {
    /// One string of codes per voice, at least one, all of the same length,
    /// at most the book's capacity, without an end code.
    std::vector<std::vector<StepCode>> voices;
    /// The text read into its tokens, as far as it was read: with the
    /// book's programs, where each unit comes from.
    StepProgram program;
    /// Set with expandTrack's false: the text's first fault, or an empty
    /// message when the text is sound but uses a pattern that is not.
    StepFault fault;
    /// Every use of a pattern in the text, in order, as far as it was read.
    std::vector<PatternUse> uses;
};

/// Reads a track's steps `text` and expands it with the patterns of `book`,
/// which keeps the expansions of the patterns it needed for later tracks.
/// False, with `expansion.fault` set, at the first fault: a bad token or
/// group, an unknown pattern, one that cannot be used, or more units than
/// the book's capacity.
bool expandTrack(PatternBook& book, std::string_view text, TrackExpansion& expansion);
