#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "song/song.h"

// A song file: a TOML text that a musician writes to hear a piece of their
// own on the player's instruments, rendered exactly as the player renders.
//
//   title = "Optional name"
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
/// longer than SND_UNIT_NUM units, more than SongMostRenders renders, or no
/// renders.
bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report);
