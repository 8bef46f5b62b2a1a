#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/source_text.h"
#include "song/song.h"

// A song file: a TOML text that a musician writes to hear a piece of their
// own on the player's instruments, rendered exactly as the player renders.
//
//   title = "Optional name"
//   tempo = 100         # optional: beats a minute, 40 to 300; 120 without
//   swing = 0.6         # optional: each pair of units split 0.6 to 0.4
//   [patterns]          # optional: named runs of tokens
//   beat = "E2 - E2 -"  # used in steps as @beat
//   [[render]]          # one per track, rendered in the order written
//   channel = 3         # the instrument, any 32-bit integer; above 16 skipped
//   mix = 0.07          # gain of the finished track in the mix
//   left = 1.0          # gain of every left sample
//   right = 0.8         # gain of every right sample
//   steps = "C4 - E4 - | ( G4 - - . )*2 | @beat"   # one token per sound unit
//   mute = true         # optional: rendered, not mixed in
//
// Gains are read from their decimal text as the nearest single-precision
// value, as the player's own constants are; the language of the steps is in
// step_expansion.h and its tokens in step_text.h. A track with chords
// becomes one render per voice.

/// The largest song file read, 1 MB; a song of seven full tracks written
/// out token by token is well under a tenth of that.
inline constexpr std::size_t SongFileMaxBytes = 1 << 20;

/// Reads and checks a whole song from `text`, named `name` in its report.
/// True with the warnings in `report`: what is allowed but probably not
/// meant (a channel the renderer skips, a track without a unit). False, with
/// the first fault alone in `report` and `song` unspecified, when the text is
/// larger than SongFileMaxBytes, not UTF-8, nests deeper than TomlMostLevels
/// or holds a character beyond ASCII outside its strings and comments
/// (toml_guard.h), is not TOML, has an unknown or missing key, a value of the
/// wrong kind or out of range, a bad step token, group or pattern, a track
/// longer than the units that fit in the block at the song's tempo and
/// swing, more than SongMostRenders renders, or no renders.
bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report);

/// A token's place in the song file: the position of its first character,
/// and the position just after its last (on the next line only when a
/// backslash at the end of a line joins the token's two halves).
struct SourceRange {
    SourcePosition begin;
    SourcePosition end;
};

/// One token of a track's steps or a pattern's text, as the origins of the
/// units tell it.
struct OriginToken {
    enum class Kind : std::uint8_t { Unit, Use, Group };
    Kind kind = Kind::Unit;
    /// Its place in the file: a unit's note, chord, hold or rest, a use's
    /// @name, a group from its ( to the end of its )*N.
    SourceRange range;
    /// The units it makes, each time a group plays counted.
    std::uint32_t units = 0;
    /// Use: the pattern's index, in SongOrigins::patterns.
    std::uint32_t pattern = 0;
    /// Group: the times it plays, and the end (one past the last) of its
    /// own tokens, which follow it in the list.
    std::uint32_t times = 1;
    std::uint32_t end = 0;
};

/// For the marks of an editor: the tokens of every text of a song, from
/// which unitTokens tells which tokens made any unit. Their size is that of
/// the texts, whatever the units they make.
struct SongOrigins {
    /// Per render table, as SongRender::track counts them from 1: the
    /// tokens of its steps, in the order written.
    std::vector<std::vector<OriginToken>> tracks;
    /// Per pattern of the [patterns] table, in the order written.
    std::vector<std::vector<OriginToken>> patterns;
};

/// parseSong, and the tokens of its texts: `origins` is filled when the
/// song reads, in time and memory in proportion to the texts.
bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report, SongOrigins& origins);

/// The tokens that made unit `unit` (from 0) of track `track` (from 0),
/// outermost first: the token in the track's steps that made it, through
/// the groups around it (the repeated token, a chord whole); for a unit of
/// a pattern, the use, then the token in the pattern's text that made it,
/// and so on through the patterns it uses. Empty for a unit beyond the
/// track's.
std::vector<SourceRange> unitTokens(const SongOrigins& origins, std::size_t track, std::size_t unit);
