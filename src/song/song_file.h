#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sound/unit_timing.h"
#include "synth/step_string.h"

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

/// One render of a song: the arguments of one renderTrack call, and where
/// it comes from.
struct SongRender {
    /// The [[render]] table it comes from, counted from 1 as written, and its
    /// voice there, from 1: a track with chords has a render per voice.
    std::int32_t track = 1;
    std::int32_t voice = 1;
    /// Rendered so that the noise goes on as if it played, but not mixed in.
    bool muted = false;
    std::int32_t channel = 0;
    float mixGain = 0.0f;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    /// Exactly the codes the renderer reads: the units written, then
    /// STEP_END, or no end code when SND_UNIT_NUM units are written. The
    /// storage holds nothing beyond them.
    std::vector<StepCode> steps;
};

struct Song {
    std::string title;
    double tempo = BuiltinTempo;          ///< beats a minute, SlowestTempo to FastestTempo
    double swing = EvenSwing;             ///< share of a pair of units the first takes, to MostSwing
    UnitTiming timing = BuiltinTiming;    ///< timingOf(tempo, swing)
    /// In render order, the voices of a track one after another; at least
    /// one.
    std::vector<SongRender> renders;
};

/// The most renders a song holds, each voice of a chord counting as one:
/// the piece has 7, and 1024 full tracks take the renderer about half a
/// minute. Repeats and chords can ask for far more from a short text.
inline constexpr std::size_t SongMostRenders = 1024;

/// The largest song file read, 1 MB; a song of seven full tracks written
/// out token by token is well under a tenth of that.
inline constexpr std::size_t SongFileMaxBytes = 1 << 20;

/// What reading a song gave: on failure one line, "NAME:LINE:COLUMN: what
/// is wrong", for the first fault; and lines of the same form for what is
/// allowed but probably not meant (a channel the renderer skips, a track
/// without a unit).
struct SongReport {
    std::string problem;
    std::vector<std::string> warnings;
};

/// Reads and checks a whole song from `text`, named `name` in messages.
/// False, with `report.problem` set and `song` unspecified, when the text is
/// larger than SongFileMaxBytes, not UTF-8, nests deeper than TomlMostLevels
/// or holds a character beyond ASCII outside its strings and comments
/// (toml_guard.h), is not TOML, has an unknown or missing key, a value of the
/// wrong kind or out of range, a bad step token, group or pattern, a track
/// longer than SND_UNIT_NUM units, more than SongMostRenders renders, or no
/// renders.
bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report);
