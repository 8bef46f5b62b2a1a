#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/unit_timing.h"
#include "synth/step_string.h"
#include "synth/track_spec.h"

// A song: what a song file says, as the renderer, the MIDI writer and the
// track selection take it, and what reading it had to say. The reader
// (reader/song_file.h) makes one from text; nothing here knows the text.

/// The most renders a song holds, each voice of a chord counting as one:
/// the piece has 7, and 1024 full tracks take the renderer about half a
/// minute. Repeats and chords can ask for far more from a short text.
inline constexpr std::size_t SongMostRenders = 1024;

struct Song {
    std::string title;
    double tempo = BuiltinTempo;          ///< beats a minute, SlowestTempo to FastestTempo
    double swing = EvenSwing;             ///< share of a pair of units the first takes, to MostSwing
    UnitTiming timing = BuiltinTiming;    ///< timingOf(tempo, swing)
    /// In render order, the voices of a track one after another; at least
    /// one in a song that was read. The steps of each render that addRender
    /// added point into the song's own storage (codesOf), which a copy of the
    /// song brings along and points its renders to.
    std::vector<TrackSpec> renders;

    Song() = default;
    Song(const Song& other);
    Song& operator=(const Song& other);
    Song(Song&&) noexcept = default;
    Song& operator=(Song&&) noexcept = default;

    /// Appends `render`, its steps being `codes`, which the song keeps:
    /// exactly the codes the renderer reads, the units then STEP_END, or no
    /// end code when the track is full (unitsThatFit of the song's timing). The storage is of
    /// exactly that size, so that a read past the codes is a fault the memory
    /// checkers see.
    void addRender(const TrackSpec& render, std::vector<StepCode> codes);

    /// The codes of render `index` (0 to the renders added - 1), as
    /// addRender was given them.
    const std::vector<StepCode>& codesOf(std::size_t index) const;

private:
    /// Of each render added, in order, whatever the renders now hold.
    std::vector<std::vector<StepCode>> codes_;
};

/// How much a diagnostic weighs.
enum class Severity {
    Error,   ///< the fault that refuses the song
    Warning, ///< allowed, but probably not meant
};

/// One thing reading a song had to say, and where.
struct Diagnostic {
    /// The name the song was read under, as given: any bytes.
    std::string file;
    /// From 1, as the reader counts them: one column per character; 0 and 0
    /// for a fault that has no place in the text.
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    /// One line of UTF-8 without control characters, the place not in it;
    /// a warning's begins with "warning: ", as every front end shows it.
    std::string message;
    Severity severity = Severity::Error;
};

/// What reading a song gave: the one fault that refuses it, alone; or the
/// warnings of a song that was read, in the order of the text.
struct SongReport {
    std::vector<Diagnostic> diagnostics;
};
