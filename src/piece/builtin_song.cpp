/*
 * Turns the compiled-in TrackSchedule into the text of a song file. A fixed header comes first,
 * then one render table for each row, holding the row's description, channel, gains and steps. The
 * steps are cut at their end mark and laid out in bars, with a comment before each bar. Rows are
 * matched to their descriptions by index alone.
 */
#include "piece/builtin_song.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "piece/song_strings.h"
#include "piece/track_schedule.h"
#include "reader/float_text.h"
#include "reader/step_text.h"
#include "sound/sound_constants.h"

namespace {

// The figures in this text are typed in, not derived: a change to the unit length, the number of
// bars or the schedule has to be made here too.
constexpr std::string_view Header =
    "# The piece that wave plays, as a song file for wave-export:\n"
    "#\n"
    "#   wave-export --song builtin.toml piece.wav\n"
    "#\n"
    "# writes the sound that `wave-export piece.wav` writes, bit for bit, in a\n"
    "# file that also carries the title.\n"
    "#\n"
    "# Seven renders, one track each, mixed in the order they stand here. A steps\n"
    "# text has one token per sound unit of 2756 frames, 1/8 s: a note (C4, F#3,\n"
    "# Gb5, or n1 to n254), - to hold it, . to rest; | is a bar line and # begins\n"
    "# a comment. A bar is 32 units, about 4 s, and the piece is 16 bars long.\n"
    "# Under it all runs one cycle of four chords, one to a half bar:\n"
    "# Gb major, Ab major, Bb minor, Ab major.\n"
    "\n"
    "title = \"The piece that wave plays\"\n";

// What each row of the schedule plays, in schedule order.
constexpr std::array<std::string_view, 7> TrackNotes = {
    "1. Upper chord voice, on the buzzing pulse of channel 2: a rest and five\n"
    "#    notes in every half bar, from the first bar to the last.",
    "2. Middle chord voice: the same pulse and rhythm, two to four semitones\n"
    "#    below the upper voice.",
    "3. Bass, on the pulse again: the root of the chord on every fourth unit.",
    "4. Arpeggio, on the soft, round tone of channel 3: the three notes of each\n"
    "#    chord in turn, one to a unit, from bar 2 (8 s); the second half of\n"
    "#    bar 7 holds, a break before the melody.",
    "5. Melody, on the reedy tone of channel 1, which never quite fades while a\n"
    "#    note is held: four phrases of two bars from bar 8 (32 s).",
    "6. Thump, the falling noise of channel 10: every half second from bar 4\n"
    "#    (16 s), with fills; it stops for the break in bar 7.",
    "7. Hiss, the filtered noise of channel 11: once a second from bar 4, after\n"
    "#    two hits that lead in at the end of bar 3 (15.75 s), with fills.",
};
// Guards the count only: reordering the schedule still builds, but puts the descriptions on the
// wrong tracks.
static_assert(TrackNotes.size() == std::tuple_size_v<decltype(TrackSchedule)>);

// The chord of each half bar of the two-bar cycle: bars with an even number
// hold the first two, bars with an odd number the last two.
constexpr std::array<std::string_view, 4> CycleChords = {"Gb major", "Ab major", "Bb minor", "Ab major"};

constexpr std::int32_t HalfBarUnits = SONG_BAR_UNITS / 2;

std::int32_t unitCount(StepString steps)
{
    std::int32_t units = 0;
    // The bound is tested before the read, so a string without an end mark stops at SND_UNIT_NUM.
    while (units < SND_UNIT_NUM && steps[units] != STEP_END) {
        ++units;
    }
    return units;
}

std::string barComment(std::int32_t bar)
{
    char seconds[16];
    // The divisor is a double, so the integer frame count keeps its fraction of a second for the
    // one decimal printed.
    std::snprintf(seconds, sizeof seconds, "%.1f", bar * SONG_BAR_UNITS * SND_UNIT_FRAMES / double{SND_SAMPLE_RATE});
    // Index of the bar's first chord: bar 5 gives 2, so Bb minor, then Ab major.
    const std::size_t firstHalf = 2 * static_cast<std::size_t>(bar % 2);
    return "# bar " + std::to_string(bar) + ", " + seconds + " s: " + std::string(CycleChords[firstHalf]) + ", then "
           + std::string(CycleChords[firstHalf + 1]) + "\n";
}

// Tokens in columns four characters wide, a half bar to a line, a bar line
// at the end of every bar.
std::string stepsText(StepString steps)
{
    const std::int32_t units = unitCount(steps);
    std::string text;
    for (std::int32_t unit = 0; unit < units; ++unit) {
        const std::int32_t position = unit % SONG_BAR_UNITS;
        if (position == 0) {
            text += barComment(unit / SONG_BAR_UNITS);
        }
        std::string token = stepToken(steps[unit]);
        // The last unit ends both its line and its bar, so a string that stops in mid-bar still
        // closes with a bar line and a newline.
        const bool lineEnds = (unit + 1) % HalfBarUnits == 0 || unit + 1 == units;
        const bool barEnds = (unit + 1) % SONG_BAR_UNITS == 0 || unit + 1 == units;
        // Only the token that ends a line in mid-bar stays unpadded, which leaves no trailing
        // spaces: with 16 units to a line, unit 15 stays bare, while unit 31 is padded so that the
        // bar line stands in its column.
        if (!lineEnds || barEnds) {
            token.resize(4, ' ');
        }
        text += token;
        if (barEnds) {
            text += "|";
        }
        if (lineEnds) {
            text += "\n";
        }
    }
    return text;
}

std::string renderText(std::size_t row, const TrackSpec& track)
{
    // The description's later lines bring their own comment signs, as only the first gets one
    // here. TOML drops the newline right after the opening quotes, so the steps begin with the
    // first bar's comment. That comment lies inside the string and is left for the reader of the
    // steps to skip.
    return "\n# " + std::string(TrackNotes[row]) + "\n[[render]]\nchannel = " + std::to_string(track.channel)
           + "\nmix = " + shortestFloatText(track.mixGain) + "\nleft = " + shortestFloatText(track.leftGain)
           + "\nright = " + shortestFloatText(track.rightGain) + "\nsteps = \"\"\"\n" + stepsText(track.steps) + "\"\"\"\n";
}

} // namespace

std::string builtinSongText()
{
    std::string text(Header);
    for (std::size_t row = 0; row < TrackSchedule.size(); ++row) {
        text += renderText(row, TrackSchedule[row]);
    }
    return text;
}
