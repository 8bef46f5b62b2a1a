// Song files read in-process: the gains to the bit, where a fault is
// reported, and the built-in piece written as a song and rendered back to
// its very PCM.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <map>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

#include "face/wave.h"
#include "output/pcm16.h"
#include "piece/builtin_song.h"
#include "piece/track_schedule.h"
#include "reader/song_file.h"
#include "reader/step_text.h"
#include "song/song_render.h"
#include "sound/sound_buffers.h"
#include "support/exact_float.h"
#include "support/golden_digests.h"
#include "support/report_lines.h"
#include "support/sha256.h"
#include "support/source_files.h"
#include "synth/random_source.h"

namespace {

using wave_test::sameBits;
using wave_test::sourceFileText;

std::string repeated(const std::string& token, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += token + " ";
    }
    return text;
}

// --- song files ---

std::string oneRender(const std::string& fields)
{
    return "[[render]]\n" + fields;
}

std::string renderWith(const std::string& steps)
{
    return oneRender("channel = 3\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = " + steps + "\n");
}

Song parsed(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_TRUE(parseSong(text, "song.toml", song, report)) << wave_test::problemLine(report);
    return song;
}

std::string problemOf(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_FALSE(parseSong(text, "song.toml", song, report));
    return wave_test::problemLine(report);
}

struct GainCase {
    const char* literal;
    float gain;
};

TEST(SongFile, TakesEachGainAsTheFloatNearestToItsDecimalText)
{
    const GainCase cases[] = {
        {"0.052", 0.052f},
        {"1", 1.0f},
        {"-0.5", -0.5f},
        {"+0.25", 0.25f},
        {"1_0.5e-1", 1.05f},
        {"-0.0", -0.0f},
        // Just above the midpoint between 1 and the next float: through the
        // nearest double, which is the midpoint itself, it would round to 1.
        {"1.00000005960464477539062500000001", std::bit_cast<float>(0x3F800001u)},
        {"1e-45", std::bit_cast<float>(0x00000001u)},
        {"3.4028235e38", std::bit_cast<float>(0x7F7FFFFFu)},
        {"16777217", 16777216.0f},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.literal);
        // The mix gain alone carries the value, so that no loudness bound is near.
        const Song song = parsed(oneRender(std::string("channel = 3\nmix = ") + c.literal
                                           + "\nleft = 0\nright = 0\nsteps = \"\"\n"));
        ASSERT_EQ(song.renders.size(), 1u);
        EXPECT_TRUE(sameBits(song.renders[0].mixGain, c.gain));
    }
}

struct StepsShapeCase {
    const char* name;
    std::string steps;
    std::size_t size;
    bool ended;
};

TEST(SongFile, StepsHoldExactlyWhatTheRendererReads)
{
    const StepsShapeCase cases[] = {
        {"an empty text is silence: the end code alone", "\"\"", 1, true},
        {"three units, then the end code", "\"C4 - .\"", 4, true},
        {"1440 units need no end code", "\"" + repeated("C4", 1440) + "\"", 1440, false},
    };
    for (const StepsShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Song song = parsed(renderWith(c.steps));
        ASSERT_EQ(song.renders.size(), 1u);
        const std::vector<StepCode>& steps = song.codesOf(0);
        EXPECT_EQ(steps.size(), c.size);
        EXPECT_EQ(steps.capacity(), c.size) << "nothing to read beyond the codes";
        EXPECT_EQ(steps.back() == STEP_END, c.ended);
    }
}

struct PositionCase {
    const char* name;
    std::string text;
    std::string problem;
};

// A bad token is reported where it stands in the file, whatever kind of
// string holds it, counting characters, not bytes.
TEST(SongFile, PlacesABadTokenOnItsOwnLineAndColumn)
{
    const std::string q4 = ": unknown step token 'Q4': a unit is a note (C4, F#3, Gb5, n1 to n254), a chord (C4+E4+G4), - "
                           "to hold or . to rest";
    const PositionCase cases[] = {
        {"one-line string", renderWith("\"C4 - Q4\""), "song.toml:6:15" + q4},
        {"one-line literal string", renderWith("'C4 - Q4'"), "song.toml:6:15" + q4},
        {"escapes before the token", renderWith("\"C4\\t\\u0020Q4\""), "song.toml:6:20" + q4},
        {"multi-line string", renderWith("\"\"\"\nC4 -\n  - Q4\n\"\"\""), "song.toml:8:5" + q4},
        {"multi-line literal string", renderWith("'''\nC4 -\n  - Q4\n'''"), "song.toml:8:5" + q4},
        {"a line ending in a backslash", renderWith("\"\"\"C4 \\\n   \n    Q4\"\"\""), "song.toml:8:5" + q4},
        {"characters beyond ASCII before it", renderWith("\"\"\"\n# é, ü\nC4 Q4 \"\"\""), "song.toml:8:4" + q4},
        {"Windows line ends", "[[render]]\r\nchannel = 3\r\nmix = 0.07\r\nleft = 1.0\r\nright = 0.8\r\n"
                              "steps = \"\"\"\r\nC4\r\n  Q4\"\"\"\r\n",
         "song.toml:8:3" + q4},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

TEST(SongFile, ReportsTheFirstFaultAReaderMeets)
{
    // The misspelt key of the first render, not the key it then lacks, nor
    // the fault of the second render.
    const std::string text = oneRender("chanel = 3\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = \"\"\n")
                             + oneRender("channel = 3\nmix = \"loud\"\nleft = 1.0\nright = 0.8\nsteps = \"\"\n");
    EXPECT_EQ(problemOf(text), "song.toml:2:1: unknown key 'chanel': did you mean 'channel'?");
    // The title comes first in the file, though it is checked after the
    // renders.
    EXPECT_EQ(problemOf("title = 1\n" + text), "song.toml:1:9: 'title' must be a string, as in title = \"My piece\"");
}

TEST(SongFile, WarnsOfAChannelTheRendererSkipsAndOfStepsWithoutAUnit)
{
    Song song;
    SongReport report;
    ASSERT_TRUE(parseSong(oneRender("steps = \"# nothing yet\"\nchannel = 17\nmix = 0.1\nleft = 1\nright = 1\n")
                              + renderWith("\"( | )*4\""),
                          "song.toml", song, report));
    const std::vector<std::string> warnings = {
        "song.toml:2:9: warning: the steps of this render hold no unit, so it plays nothing",
        "song.toml:3:11: warning: channel 17 is above 16, so the renderer skips this render, as the player would",
        "song.toml:12:9: warning: the steps of this render hold no unit, so it plays nothing",
    };
    EXPECT_EQ(wave_test::warningLines(report), warnings);
    EXPECT_EQ(song.renders[0].channel, 17);
}

// A track of chords is a render per voice, each with the track's channel,
// gains and mute, numbered by the table it comes from.
TEST(SongFile, ATrackOfChordsIsARenderPerVoice)
{
    const Song song = parsed(renderWith("\"C4\"")
                             + oneRender("channel = 2\nmix = 0.05\nleft = 0.9\nright = 1\nmute = true\n"
                                         "steps = \"C3+G3+C4 - . E3+B3\"\n")
                             + renderWith("\"D4 @two\"") + "[patterns]\ntwo = 'E4+G4'\n");
    struct Expected {
        std::int32_t track;
        std::int32_t voice;
        std::int32_t channel;
        bool muted;
        std::vector<StepCode> steps;
    };
    const Expected expected[] = {
        {1, 1, 3, false, {60, STEP_END}},
        {2, 1, 2, true, {48, STEP_HOLD, STEP_REST, 52, STEP_END}},
        {2, 2, 2, true, {55, STEP_HOLD, STEP_REST, 59, STEP_END}},
        {2, 3, 2, true, {60, STEP_HOLD, STEP_REST, STEP_REST, STEP_END}},
        {3, 1, 3, false, {62, 64, STEP_END}},
        {3, 2, 3, false, {STEP_REST, 67, STEP_END}},
    };
    ASSERT_EQ(song.renders.size(), std::size(expected));
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        SCOPED_TRACE(r);
        const TrackSpec& render = song.renders[r];
        const std::vector<StepCode>& steps = song.codesOf(r);
        EXPECT_EQ(render.track, expected[r].track);
        EXPECT_EQ(render.voice, expected[r].voice);
        EXPECT_EQ(render.channel, expected[r].channel);
        EXPECT_EQ(render.muted, expected[r].muted);
        EXPECT_EQ(steps, expected[r].steps);
        EXPECT_EQ(steps.capacity(), steps.size());
    }
    EXPECT_TRUE(sameBits(song.renders[2].mixGain, 0.05f));
    EXPECT_TRUE(sameBits(song.renders[2].leftGain, 0.9f));
}

struct ManyUsesCase {
    const char* name;
    std::string emptyGroups; // after C4 in pattern p, `groups` times
    int groups;
    int tracks;
};

// A pattern of one note and a thousand groups without a unit, used 1440
// times by another that a thousand tracks play: a text of tens of kilobytes
// that once took from seconds to hours to read, as each use walked every
// group again and each group played its nothing 1440 times. It reads as the
// thousand tracks of 1440 notes it is.
TEST(SongFile, ReadsManyUsesOfAPatternOfEmptyGroupsInTheTimeOfItsTextAndUnits)
{
    const ManyUsesCase cases[] = {
        {"one track", " ()*1440", 1000, 1},
        {"five tracks", " ()*1440", 1000, 5},
        {"a thousand tracks", " ()*1440", 1000, 1024},
        {"groups played once", " ()*1", 1000, 1024},
        {"groups within empty groups", " ((()*1440)*1440)*1440", 300, 1024},
        {"empty patterns in groups", " (@e)*1440", 1000, 1024},
    };
    for (const ManyUsesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "[patterns]\ne = '|'\np = \"C4" + repeated(c.emptyGroups, c.groups) + "\"\nq = \""
                           + repeated("@p", 1440) + "\"\n";
        for (int track = 0; track < c.tracks; ++track) {
            text += oneRender("channel = 3\nmix = 0.01\nleft = 1.0\nright = 1.0\nsteps = \"@q\"\n");
        }
        const Song song = parsed(text);
        ASSERT_EQ(song.renders.size(), static_cast<std::size_t>(c.tracks));
        for (std::size_t r = 0; r < song.renders.size(); ++r) {
            ASSERT_EQ(song.codesOf(r), std::vector<StepCode>(1440, 60));
        }
    }
}

// A short text can ask for far more renders than anyone means: a song holds
// SongMostRenders, a voice of a chord counting as one, and the track that
// goes beyond them is told so at its steps.
TEST(SongFile, HoldsAtMostSongMostRendersVoicesCounted)
{
    const std::string chordOf16 = "\"C4+D4+E4+F4+G4+A4+B4+C5+D5+E5+F5+G5+A5+B5+C6+D6\"";
    std::string text;
    for (std::size_t track = 0; track < SongMostRenders / 16; ++track) {
        text += renderWith(chordOf16);
    }
    EXPECT_EQ(parsed(text).renders.size(), SongMostRenders);
    // Each render takes six lines; the one beyond the bound is the 65th.
    EXPECT_EQ(problemOf(text + renderWith("\"C4\"")),
              "song.toml:390:9: this track brings the song to 1025 renders, and a song holds at most 1024 (each "
              "note of a chord is a render of its own)");
}

// A fault inside a pattern is placed where the pattern says it, and the
// message says where the pattern is first used, in a track or in another
// pattern; a track's own fault is placed in the track.
TEST(SongFile, PlacesAFaultInAPatternWhereItIsWrittenAndSaysWhereItIsUsed)
{
    const std::string h2 = "there is no note H: the B a semitone below C is written B here, so 'H2' is 'B2'";
    const PositionCase cases[] = {
        {"a bad token in a pattern a track uses",
         "[patterns]\nbeat = \"E2 - H2 -\"\n" + renderWith("\"C4 | ( @beat )*2\""),
         "song.toml:2:14: in pattern 'beat', used at 8:17: " + h2},
        {"its first use, in another pattern",
         renderWith("\"@bar\"") + "[patterns]\nbar = \"@beat @beat\"\nbeat = \"\"\"\nE2 -\nH2\n\"\"\"\n",
         "song.toml:11:1: in pattern 'beat', used at 8:8: " + h2},
        {"its first use after a render with a fault of its own",
         "[patterns]\nbeat = 'H2'\n" + oneRender("channel = 3\n") + renderWith("\"C4 @beat\""),
         "song.toml:2:9: in pattern 'beat', used at 10:13: " + h2},
        {"a pattern that no track uses", "[patterns]\nbeat = 'H2'\n" + renderWith("\"C4\""),
         "song.toml:2:9: in pattern 'beat', which no track uses: " + h2},
        {"a circle of patterns",
         "[patterns]\na = \"C4 @b\"\nb = \"@a\"\n" + renderWith("\"@b\""),
         "song.toml:3:6: in pattern 'b', used at 2:9: pattern 'a' leads back to itself, @a -> @b -> @a, which would "
         "never end: a pattern cannot stand inside itself"},
        {"a pattern that is not there", "[patterns]\nbeat = \"E2\"\n" + renderWith("\"C4 @beats\""),
         "song.toml:8:13: no pattern named 'beats': did you mean '@beat'?"},
        {"a track made too long by a pattern",
         "[patterns]\nhalf = \"( C4 )*720\"\n" + renderWith("\"@half @half @half\""),
         "song.toml:8:22: more than 1440 units: a track holds at most 1440, and '@half', 720 units, would end at "
         "unit 2160"},
        {"a count of zero", renderWith("\"( C4 )*0\""),
         "song.toml:6:15: ')*0' would play the group no time at all: a group plays at least once; put # before tokens to "
         "leave them out"},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

// The slips that the TOML reader would only refuse in its own terms, and
// keys that are not there, each with what to write instead.
TEST(SongFile, TeachesWhatToWriteForTheUsualSlipsOfTheFile)
{
    const std::string threeQuotes = "a string in one pair of quotes ends on its own line: write steps over several "
                                    "lines between three quotes, steps = \"\"\" on the first line and \"\"\" after the last";
    const PositionCase cases[] = {
        {"steps over two lines in one pair of double quotes", renderWith("\"C4 D4\nE4\""),
         "song.toml:6:15: " + threeQuotes},
        {"steps over two lines in one pair of single quotes", renderWith("'C4 D4 # the first line\nE4'"),
         "song.toml:6:32: " + threeQuotes},
        {"a decimal comma", oneRender("channel = 3\nmix = 0,08\nleft = 1\nright = 1\nsteps = \"\"\n"),
         "song.toml:3:8: write a decimal with a point, not a comma: mix = 0.08"},
        {"a negative decimal comma", oneRender("left = -1,5\n"),
         "song.toml:2:10: write a decimal with a point, not a comma: left = -1.5"},
        {"typographic quotes", "title = \u201CFirst\u201D\n" + renderWith("\"C4\""),
         "song.toml:1:9: a string stands between straight quotes, \" or ', not typographic ones such as \u201C: write "
         "title = \"My piece\", and turn off the editor's smart quotes"},
        {"typographic closing quotes in the steps", renderWith("\u201DC4\u201D"),
         "song.toml:6:9: a string stands between straight quotes, \" or ', not typographic ones such as \u201D: write "
         "title = \"My piece\", and turn off the editor's smart quotes"},
        {"text without quotes", "title = My Song\n", "song.toml:1:9: text stands between quotes: write title = \"My Song\""},
        {"steps without quotes", oneRender("steps = C4 - E4 # first\n"),
         "song.toml:2:9: text stands between quotes: write steps = \"C4 - E4\""},
        {"a pattern without quotes", "[patterns]\nbeat = E2 - E2 -\n",
         "song.toml:2:8: text stands between quotes: write beat = \"E2 - E2 -\""},
        {"a decimal without a digit before its point", oneRender("mix = .08\n"),
         "song.toml:2:7: write a digit before the point: mix = 0.08"},
        {"a negative one", oneRender("left = -.5\n"), "song.toml:2:9: write a digit before the point: left = -0.5"},
        {"a percentage", oneRender("mix = 8%\n"),
         "song.toml:2:8: write a share as a fraction, not a percentage: mix = 0.08"},
        {"a percentage with a space and a point", "swing = 62.5 %\n",
         "song.toml:1:14: write a share as a fraction, not a percentage: swing = 0.625"},
        {"a tempo with its unit", "tempo = 120 bpm\n",
         "song.toml:1:13: write the number alone, without a unit: tempo = 120"},
        {"a tempo in words", "tempo = false start\n",
         "song.toml:1:9: 'tempo' must be a number of beats a minute, 40 to 300, as in tempo = 100"},
        {"a mute in words", oneRender("mute = yes\n"),
         "song.toml:2:8: 'mute' is true or false, as in mute = true, which renders the track without mixing it in"},
        {"a comma elsewhere is the reader's", "title = 'a',\n",
         "song.toml:1:12: not valid TOML: Error while parsing key-value pair: expected a comment or whitespace, saw ','"},
        {"patterns in double brackets", "[[patterns]]\nbeat = 'E2'\n" + renderWith("\"C4\""),
         "song.toml:1:1: 'patterns' must be a table of named runs of tokens: begin it with [patterns], in single "
         "brackets, then lines such as beat = \"E2 - E2 -\""},
        {"a pattern name that @ cannot take", "[patterns]\n\"my beat\" = 'E2'\n" + renderWith("\"C4\""),
         "song.toml:2:1: pattern name 'my beat' cannot follow @ in the steps: name a pattern with letters, digits, _ "
         "and - only"},
        {"a pattern that is not a string", "[patterns]\nbeat = 40\n" + renderWith("\"C4\""),
         "song.toml:2:8: a pattern is a string of step tokens, as in beat = \"E2 - E2 -\""},
        {"a mute that is not true or false", renderWith("\"C4\"") + "mute = 1\n",
         "song.toml:7:8: 'mute' is true or false, as in mute = true, which renders the track without mixing it in"},
        {"a key a render does not have", oneRender("solo = true\n"),
         "song.toml:2:1: unknown key 'solo': a render has channel, mix, left, right and steps, and may have mute"},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

// The song's tempo and swing, each a number within its range, at the top
// of the file; what musicians write instead is told what to write.
TEST(SongFile, TeachesWhatATempoAndASwingAre)
{
    const std::string range = "a tempo is 40 to 300 beats a minute, a beat being four units";
    const std::string share = "the first unit of each pair takes from 0.5 (even time) to 0.75 of the pair";
    const std::string alias = "the song's speed is its tempo, in beats a minute (40 to 300), as in tempo = ";
    const PositionCase cases[] = {
        {"a tempo as text", "tempo = 'fast'\n",
         "song.toml:1:9: 'tempo' must be a number of beats a minute, 40 to 300, as in tempo = 100"},
        {"a tempo in quotes", "tempo = \"96\"\n", "song.toml:1:9: 'tempo' is a number, not text: write tempo = 96, without quotes"},
        {"too slow", "tempo = 39.99\n", "song.toml:1:9: 'tempo' = 39.99 is out of range: " + range},
        {"too fast", "tempo = 480\n", "song.toml:1:9: 'tempo' = 480 is out of range: " + range},
        {"not finite", "tempo = inf\n", "song.toml:1:9: 'tempo' = inf is out of range: " + range},
        {"beats a minute by another name", "bpm = 90\n", "song.toml:1:1: unknown key 'bpm': " + alias + "90"},
        {"a speed that is no tempo", "speed = 1.5\n", "song.toml:1:1: unknown key 'speed': " + alias + "100"},
        {"in capitals", "TEMPO = 1_20\n", "song.toml:1:1: unknown key 'TEMPO': " + alias + "120"},
        {"in words by another name", "bpm = fast\n", "song.toml:1:7: unknown key 'bpm': " + alias + "100"},
        {"a tempo in a render", oneRender("tempo = 90\n"),
         "song.toml:2:1: the tempo is the song's, not a render's: write tempo = 90 once at the top of the file, before "
         "the first table"},
        {"beats a minute in a render", oneRender("BPM = 900\n"),
         "song.toml:2:1: the tempo is the song's, not a render's: write tempo = 100 once at the top of the file, before "
         "the first table"},
        {"a swing in a render", oneRender("swing = 0.66\n"),
         "song.toml:2:1: the swing is the song's, not a render's: write swing = 0.66 once at the top of the file, "
         "before the first table"},
        {"a swing as text", "swing = true\n",
         "song.toml:1:9: 'swing' must be a number from 0.5 (even) to 0.75, the share of each pair of units that the "
         "first takes, as in swing = 0.6"},
        {"a swing below even", "swing = 0.4\n", "song.toml:1:9: 'swing' = 0.4 is out of range: " + share + ", as in swing = 0.6"},
        {"a swing beyond the most", "swing = 0.8\n", "song.toml:1:9: 'swing' = 0.8 is out of range: " + share + ", as in swing = 0.6"},
        {"a swing in percent", "swing = 66\n",
         "song.toml:1:9: 'swing' = 66 is out of range: " + share + ": a share of 66 percent is swing = 0.66"},
        {"a swing in percent with a decimal", "swing = 62.50\n",
         "song.toml:1:9: 'swing' = 62.50 is out of range: " + share + ": a share of 62.50 percent is swing = 0.625"},
        {"a faulty tempo is told, not a track it would make too long", "tempo = 10\n" + renderWith("'( C4 )*2000'"),
         "song.toml:1:9: 'tempo' = 10 is out of range: " + range},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

struct TimeCase {
    const char* name;
    std::string time; // the top of the file
    double tempo;
    double swing;
    std::uint32_t units; // that a track holds
    std::string setting; // as the message says it
};

// The tempo and the swing set the song's timing, and with it the units a
// track holds: a track that fills them needs no end code, and the unit
// after them is refused where it stands, saying how many fit and why.
TEST(SongFile, HoldsTheUnitsThatFitInTheBlockAtItsTempoAndSwing)
{
    const TimeCase cases[] = {
        {"none: the piece's time", "", 120.0, 0.5, 1440, ""},
        {"the piece's tempo written", "tempo = 120\n", 120.0, 0.5, 1440, " at tempo 120"},
        {"an integer tempo", "tempo = 60\n", 60.0, 0.5, 719, " at tempo 60"},
        {"a decimal tempo", "tempo = 40.6\n", 40.6, 0.5, 487, " at tempo 40.6"},
        {"swing that takes the last unit", "swing = 0.6\ntempo = 40.6\n", 40.6, 0.6, 486, " at tempo 40.6 and swing 0.6"},
        {"swing alone", "swing = 0.75\n", 120.0, 0.75, 1440, " at swing 0.75"},
        {"the slowest", "tempo = 4e1\n", 40.0, 0.5, 479, " at tempo 4e1"},
        {"the fastest", "tempo = +3_00.0\n", 300.0, 0.5, 3598, " at tempo 300.0"},
        {"in hexadecimal", "tempo = 0x78\n", 120.0, 0.5, 1440, " at tempo 120"},
    };
    for (const TimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string units = std::to_string(c.units);
        const Song song = parsed(c.time + renderWith("'( C4 )*" + units + "'"));
        EXPECT_EQ(song.tempo, c.tempo);
        EXPECT_EQ(song.swing, c.swing);
        EXPECT_TRUE(song.timing == timingOf(c.tempo, c.swing));
        ASSERT_EQ(song.renders.size(), 1u);
        EXPECT_EQ(song.codesOf(0), std::vector<StepCode>(c.units, 60)) << "full, without an end code";

        const auto lines = std::count(c.time.begin(), c.time.end(), '\n');
        EXPECT_EQ(problemOf(c.time + renderWith("'( C4 )*" + units + " D4'")),
                  "song.toml:" + std::to_string(lines + 6) + ":" + std::to_string(18 + units.size()) + ": more than "
                      + units + " units: a track holds at most " + units + c.setting + ", and 'D4' would be unit "
                      + std::to_string(c.units + 1));
    }
    // A pattern is measured against the same units, though [patterns] may
    // stand before the tempo is known in an inline table's order.
    EXPECT_EQ(problemOf("swing = 0.75\n[patterns]\nlong = '( C4 )*1441'\n" + renderWith("'C4'")),
              "song.toml:3:14: in pattern 'long', which no track uses: ')*1441' is more times than a track has units: a "
              "group plays at most 1440 times at swing 0.75");
    EXPECT_EQ(parsed("patterns = { long = '( C4 )*1441' }\ntempo = 150\n" + renderWith("'@long'")).codesOf(0).size(), 1442u);
}

struct UnitTokensCase {
    std::size_t track;
    std::size_t unit;
    std::string tokens; // "LINE:COLUMN-LINE:COLUMN" each, outermost first
};

std::string placesOf(const std::vector<SourceRange>& tokens)
{
    std::string places;
    for (const SourceRange& token : tokens) {
        places += (places.empty() ? "" : " ") + std::to_string(token.begin.line) + ":" + std::to_string(token.begin.column)
                  + "-" + std::to_string(token.end.line) + ":" + std::to_string(token.end.column);
    }
    return places;
}

// Each unit leads to the tokens that made it, as an editor marks them: a
// repeated token at each repeat, a chord whole for every voice, and a
// pattern's unit through the use and the token in the pattern's text, as
// deep as patterns go, each range from the token's first character to just
// after its last, wherever the string stands and however it is written. A
// unit beyond the track's has none.
TEST(SongFile, SaysWhichTokensMadeEachUnit)
{
    const std::string text = "[patterns]\n"
                             "riff = \"E4 ( G4 )*2\"\n"
                             "verse = \"\"\"\n"
                             "C4 @riff\"\"\"\n"
                             + renderWith("\"( D4 )*2 @verse C4+E4+G4\"") + renderWith("'''\n  @riff\n'''");
    Song song;
    SongReport report;
    SongOrigins origins;
    ASSERT_TRUE(parseSong(text, "song.toml", song, report, origins)) << wave_test::problemLine(report);
    ASSERT_EQ(origins.tracks.size(), 2u);
    ASSERT_EQ(origins.patterns.size(), 2u);
    // The group, its D4, the use and the chord: a token each, not a unit.
    const std::vector<OriginToken>& steps = origins.tracks[0];
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].kind, OriginToken::Kind::Group);
    EXPECT_EQ(placesOf({steps[0].range}), "10:10-10:18");
    EXPECT_EQ(steps[0].units, 2u);
    EXPECT_EQ(steps[0].times, 2u);
    EXPECT_EQ(steps[0].end, 2u);
    EXPECT_EQ(steps[2].kind, OriginToken::Kind::Use);
    EXPECT_EQ(steps[2].pattern, 1u);
    EXPECT_EQ(steps[2].units, 4u);
    const UnitTokensCase cases[] = {
        {0, 0, "10:12-10:14"},
        {0, 1, "10:12-10:14"},
        {0, 2, "10:19-10:25 4:1-4:3"},
        {0, 3, "10:19-10:25 4:4-4:9 2:9-2:11"},
        {0, 4, "10:19-10:25 4:4-4:9 2:14-2:16"},
        {0, 5, "10:19-10:25 4:4-4:9 2:14-2:16"},
        {0, 6, "10:26-10:34"},
        {1, 0, "17:3-17:8 2:9-2:11"},
        {1, 2, "17:3-17:8 2:14-2:16"},
        {1, 3, ""},
    };
    for (const UnitTokensCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "track " << c.track << ", unit " << c.unit);
        EXPECT_EQ(placesOf(unitTokens(origins, c.track, c.unit)), c.tokens);
    }
    // The song is the one read without them.
    const Song plain = parsed(text);
    ASSERT_EQ(song.renders.size(), plain.renders.size());
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        EXPECT_EQ(song.codesOf(r), plain.codesOf(r));
    }
}

// Every finite gain is taken: a mix far beyond full scale only wraps, and a
// sample beyond what the 16-bit conversion can truncate becomes the word 0.
TEST(SongFile, TakesGainsFarBeyondFullScale)
{
    Song song;
    SongReport report;
    ASSERT_TRUE(parseSong(oneRender("channel = 1\nmix = 3e38\nleft = 1e30\nright = -1e30\nsteps = \"C4 - - -\"\n"),
                          "song.toml", song, report))
        << wave_test::problemLine(report);
    renderSong(song);
    EXPECT_GT(mixPeak().magnitude, 1.0e30);
    convertToPcm16();
}

// --- the built-in piece as a song ---

TEST(BuiltinSong, IsTheFileKeptInTheRepository)
{
    EXPECT_EQ(builtinSongText(), sourceFileText("songs/builtin.toml"));
}

TEST(BuiltinSong, ReadsBackAsTheScheduleRowForRow)
{
    const Song song = parsed(builtinSongText());
    ASSERT_EQ(song.renders.size(), TrackSchedule.size());
    for (std::size_t row = 0; row < TrackSchedule.size(); ++row) {
        SCOPED_TRACE(row + 1);
        const TrackSpec& want = TrackSchedule[row];
        const TrackSpec& got = song.renders[row];
        EXPECT_EQ(got.channel, want.channel);
        EXPECT_TRUE(sameBits(got.mixGain, want.mixGain));
        EXPECT_TRUE(sameBits(got.leftGain, want.leftGain));
        EXPECT_TRUE(sameBits(got.rightGain, want.rightGain));
        ASSERT_EQ(song.codesOf(row).size(), 513u);
        EXPECT_EQ(std::vector<StepCode>(want.steps, want.steps + 513), song.codesOf(row));
    }
}

TEST(BuiltinSong, RendersToThePiecesOwnPcm)
{
    const Song song = parsed(builtinSongText());
    randomState = 1;
    EXPECT_EQ(sha256Hex(renderPcm(&song).words, PcmBytes), GoldenPcmDigest);
}

// --- the example songs ---

// The pinned digests, a song to a line: "NAME HEX", '#' lines aside. The web
// module's tests read the same file.
std::map<std::string, std::string> pinnedSongDigests()
{
    std::map<std::string, std::string> digests;
    std::istringstream lines(sourceFileText("tests/support/song_digests.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name;
        std::string digest;
        if (line.empty() || line[0] == '#' || !(words >> name >> digest)) {
            continue;
        }
        digests[name] = digest;
    }
    return digests;
}

// Every song in songs/ renders, as the first render of a process, to the PCM
// pinned for it, and every song has a pin: a change to any path that songs
// take shows here, as the piece's own digest shows a change to the sound.
TEST(ExampleSongs, EachRendersToItsPinnedDigest)
{
    std::map<std::string, std::string> rendered;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(WAVE_SOURCE_DIR) + "/songs")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".toml") {
            continue;
        }
        SCOPED_TRACE(name);
        const Song song = parsed(sourceFileText("songs/" + name));
        randomState = 1;
        rendered[name] = sha256Hex(renderPcm(&song).words, PcmBytes);
    }
    EXPECT_EQ(rendered, pinnedSongDigests());
}

// The README and the pages under docs/, one after the other.
std::string everyDocumentText()
{
    std::vector<std::filesystem::path> pages;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(WAVE_SOURCE_DIR) + "/docs")) {
        if (entry.path().extension() == ".md") {
            pages.push_back(entry.path().filename());
        }
    }
    std::sort(pages.begin(), pages.end());
    std::string text = sourceFileText("README.md");
    for (const std::filesystem::path& page : pages) {
        text += sourceFileText("docs/" + page.string());
    }
    return text;
}

// Every song the README and the pages under docs/ show reads without a fault
// or a warning.
TEST(ReadmeExample, EverySongShownReads)
{
    const std::string readme = everyDocumentText();
    const std::string opening = "```toml\n";
    int songs = 0;
    for (std::size_t start = readme.find(opening); start != std::string::npos; start = readme.find(opening, start + 1)) {
        const std::size_t end = readme.find("```\n", start + opening.size());
        ASSERT_NE(end, std::string::npos);
        const std::string example = readme.substr(start + opening.size(), end - start - opening.size());
        SCOPED_TRACE(example);
        Song song;
        SongReport report;
        EXPECT_TRUE(parseSong(example, "README.md", song, report)) << wave_test::problemLine(report);
        EXPECT_EQ(wave_test::warningLines(report), std::vector<std::string>{});
        EXPECT_FALSE(song.title.empty());
        ++songs;
    }
    EXPECT_GE(songs, 5);
}

// The first example of the song language's page is the one kept in songs/,
// and reads.
TEST(ReadmeExample, IsTheExampleSongAndReads)
{
    const std::string readme = sourceFileText("docs/song-language.md");
    const std::string opening = "```toml\n";
    const std::size_t start = readme.find(opening);
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = readme.find("```\n", start + opening.size());
    ASSERT_NE(end, std::string::npos);
    const std::string example = readme.substr(start + opening.size(), end - start - opening.size());
    EXPECT_EQ(example, sourceFileText("songs/first-steps.toml"));
    EXPECT_EQ(parsed(example).title, "First steps");
}

} // namespace
