// Song files read in-process: the step tokens at their edges, the gains to
// the bit, where a fault is reported, and the built-in piece written as a
// song and rendered back to its very PCM.

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <map>
#include <sstream>
#include <cstdint>
#include <string>
#include <vector>

#include "output/pcm16.h"
#include "song/builtin_song.h"
#include "song/song_file.h"
#include "song/song_render.h"
#include "song/step_text.h"
#include "song/track_schedule.h"
#include "sound/sound_buffers.h"
#include "support/exact_float.h"
#include "support/golden_digests.h"
#include "support/sha256.h"
#include "support/source_files.h"
#include "synth/random_source.h"

namespace {

using wave_test::sameBits;
using wave_test::sourceFileText;

// Copies the codes into ints, so that they compare directly with the plain number lists in which
// the cases are written.
std::vector<int> codesOf(const std::vector<StepCode>& codes)
{
    return {codes.begin(), codes.end()};
}

// Every token is followed by a blank, the last one too, so a caller can append another token
// directly: repeated("-", 1439) + "C4" is 1440 separate units. A count of 0 gives an empty text.
std::string repeated(const std::string& token, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += token + " ";
    }
    return text;
}

// --- step tokens ---

struct TokensCase {
    const char* name;
    std::string text;
    std::vector<int> codes;
};

TEST(StepText, ReadsOneCodePerUnit)
{
    // A name's number is 12 * (octave + 1) plus its semitone, and an accidental may carry it into
    // the next octave: B#3 is 48 + 12 = 60, the same as C4, and Cb4 is 60 - 1 = 59. The bar line
    // case spells hold and rest as the bare numbers 0 and 127, so together with the case that uses
    // the constants it pins their values.
    const TokensCase cases[] = {
        {"an empty text is no unit at all", "", {}},
        {"only blanks, bar lines and comments", "  | \n # C4 D4\n\t|", {}},
        {"hold and rest", "- .", {STEP_HOLD, STEP_REST}},
        {"A4 is note 69 and C4 note 60", "A4 C4", {69, 60}},
        {"sharps and flats, across the octave's edge", "F#3 Gb3 B#3 Cb4", {54, 54, 60, 59}},
        {"the lowest names", "C#-1 Db-1", {1, 1}},
        {"the highest names", "F#9 Gb9", {126, 126}},
        {"numbers at their edges", "n1 n126 n128 n254", {1, 126, 128, 254}},
        {"bar lines need no blanks", "C4|D4 -|.| E4", {60, 62, 0, 127, 64}},
        {"a comment runs to the end of its line only", "C4 # D4 | E4\nF4", {60, 65}},
        {"tabs and carriage returns separate", "C4\tD4\r\nE4", {60, 62, 64}},
    };
    for (const TokensCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<StepCode> codes;
        StepTextProblem problem;
        ASSERT_TRUE(readStepText(c.text, codes, problem)) << problem.message;
        EXPECT_EQ(codesOf(codes), c.codes);
    }
}

struct BadTokenCase {
    std::string text;
    // Counted from 0 at the start of the text to the token's first character: in "C4 H4" the bad
    // token is at 3.
    std::size_t offset;
    std::string message;
};

TEST(StepText, RefusesTheFirstBadTokenByNameAndOffset)
{
    const std::string unknown = ": a unit is a note (C4, F#3, Gb5, n1 to n254), - to hold or . to rest";
    const std::string namesEnd = " is out of range: names run from C#-1 to F#9; n128 to n254 write the notes above";
    // Names stop short of the codes that mean something else: C-1 would be 0, the hold, and G9
    // would be 127, the rest. The octave of eleven digits must still give the range message,
    // although it fits no 32-bit integer. A token of 40 characters is quoted by its first 32 and
    // three dots.
    const BadTokenCase cases[] = {
        {"C4 H4", 3, "unknown step token 'H4'" + unknown},
        {"c4", 0, "unknown step token 'c4'" + unknown},
        {"- C", 2, "unknown step token 'C'" + unknown},
        {"C4x", 0, "unknown step token 'C4x'" + unknown},
        {"F#3#", 0, "unknown step token 'F#3#'" + unknown},
        {"n", 0, "unknown step token 'n'" + unknown},
        {"n12a", 0, "unknown step token 'n12a'" + unknown},
        {"C-1", 0, "note 'C-1'" + namesEnd},
        {"Cb-1", 0, "note 'Cb-1'" + namesEnd},
        {"G9", 0, "note 'G9'" + namesEnd},
        {"C99999999999", 0, "note 'C99999999999'" + namesEnd},
        {"n0", 0, "note 'n0' is out of range: numbers run from n1 to n254"},
        {"n255", 0, "note 'n255' is out of range: numbers run from n1 to n254"},
        {"n127", 0, "'n127' is the rest code, not a note: write . for a rest"},
        {"C4 " + std::string(40, 'x'), 3,
         "unknown step token '" + std::string(32, 'x') + "...'" + unknown},
    };
    for (const BadTokenCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<StepCode> codes;
        StepTextProblem problem;
        ASSERT_FALSE(readStepText(c.text, codes, problem));
        EXPECT_EQ(problem.offset, c.offset);
        EXPECT_EQ(problem.message, c.message);
    }
}

TEST(StepText, HoldsAtMost1440Units)
{
    std::vector<StepCode> codes;
    StepTextProblem problem;
    // 1439 holds and one note fill the track exactly, so the limit itself is still accepted.
    ASSERT_TRUE(readStepText(repeated("-", 1439) + "C4", codes, problem));
    EXPECT_EQ(codes.size(), 1440u);
    EXPECT_EQ(codes.back(), 60);

    // The newline at the end closes the comment; without it the D4 appended below would be part of
    // the comment and no unit 1441 would exist.
    const std::string full = repeated("-", 1440) + "| # the bar line and comment take no unit\n";
    // The vector still holds the 1440 codes of the first read. The offset expected below, that of
    // D4, comes out only if the reader counts this text's units from zero.
    ASSERT_FALSE(readStepText(full + "D4", codes, problem));
    EXPECT_EQ(problem.offset, full.size());
    EXPECT_EQ(problem.message, "more than 1440 units: a track holds at most 1440, and 'D4' would be unit 1441");
}

TEST(StepText, EveryCodeButTheEndReadsBackFromItsOwnToken)
{
    // The range covers the hold at 0 and the rest at 127 as well as the notes. The end code is
    // left out because it marks where steps stop and is not a unit that a text can write.
    for (int code = 0; code < STEP_END; ++code) {
        SCOPED_TRACE(code);
        const std::string token = stepToken(static_cast<StepCode>(code));
        std::vector<StepCode> codes;
        StepTextProblem problem;
        ASSERT_TRUE(readStepText(token, codes, problem)) << token << ": " << problem.message;
        EXPECT_EQ(codesOf(codes), std::vector<int>{code}) << token;
    }
    // The round trip cannot tell which spelling is written, since C#4 and Db4 both read as 61.
    // These two lines pin it: a flat for this black key, and a number for a code above F#9, where
    // the names end.
    EXPECT_EQ(stepToken(61), "Db4");
    EXPECT_EQ(stepToken(130), "n130");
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

// A failed parse is recorded but does not stop the test, and the song is returned all the same. A
// caller therefore checks the number of renders before it indexes them.
Song parsed(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_TRUE(parseSong(text, "song.toml", song, report)) << report.problem;
    return song;
}

// The counterpart of parsed for faulty texts. If the text parses after all, that is recorded as a
// failure and the report's problem is still returned for comparison.
std::string problemOf(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_FALSE(parseSong(text, "song.toml", song, report));
    return report.problem;
}

struct GainCase {
    const char* literal;
    float gain;
};

TEST(SongFile, TakesEachGainAsTheFloatNearestToItsDecimalText)
{
    // The edges of the format: 1e-45 rounds to the smallest subnormal, and 3.4028235e38 is the
    // largest finite float. 16777217 is 2^24 + 1, halfway between two floats, and goes to the even
    // one, 16777216. The underscore only groups digits, so 1_0.5e-1 is 10.5 / 10 = 1.05.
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
        // Compared by bits because == would accept +0.0 for the case -0.0.
        EXPECT_TRUE(sameBits(song.renders[0].mixGain, c.gain));
    }
}

struct StepsShapeCase {
    const char* name;
    std::string steps;
    // The number of codes with the end code included, so three units give 4.
    std::size_t size;
    bool ended;
};

TEST(SongFile, StepsHoldExactlyWhatTheRendererReads)
{
    // A text shorter than 1440 units needs the end code to show where it stops; at 1440 the length
    // itself is the limit, and no code is added.
    const StepsShapeCase cases[] = {
        {"an empty text is silence: the end code alone", "\"\"", 1, true},
        {"three units, then the end code", "\"C4 - .\"", 4, true},
        {"1440 units need no end code", "\"" + repeated("C4", 1440) + "\"", 1440, false},
    };
    for (const StepsShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Song song = parsed(renderWith(c.steps));
        ASSERT_EQ(song.renders.size(), 1u);
        const std::vector<StepCode>& steps = song.renders[0].steps;
        EXPECT_EQ(steps.size(), c.size);
        EXPECT_EQ(steps.capacity(), c.size) << "nothing to read beyond the codes";
        // Reading the last code is valid even for the empty text, which still holds the end code.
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
    const std::string h4 = ": unknown step token 'H4': a unit is a note (C4, F#3, Gb5, n1 to n254), - to hold or . to rest";
    const PositionCase cases[] = {
        {"one-line string", renderWith("\"C4 - H4\""), "song.toml:6:15" + h4},
        {"one-line literal string", renderWith("'C4 - H4'"), "song.toml:6:15" + h4},
        {"escapes before the token", renderWith("\"C4\\t\\u0020H4\""), "song.toml:6:20" + h4},
        {"multi-line string", renderWith("\"\"\"\nC4 -\n  - H4\n\"\"\""), "song.toml:8:5" + h4},
        {"multi-line literal string", renderWith("'''\nC4 -\n  - H4\n'''"), "song.toml:8:5" + h4},
        {"a line ending in a backslash", renderWith("\"\"\"C4 \\\n   \n    H4\"\"\""), "song.toml:8:5" + h4},
        {"characters beyond ASCII before it", renderWith("\"\"\"\n# é, ü\nC4 H4 \"\"\""), "song.toml:8:4" + h4},
        {"Windows line ends", "[[render]]\r\nchannel = 3\r\nmix = 0.07\r\nleft = 1.0\r\nright = 0.8\r\n"
                              "steps = \"\"\"\r\nC4\r\n  H4\"\"\"\r\n",
         "song.toml:8:3" + h4},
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

// A warning does not refuse the song: the parse succeeds, and the channel keeps the value as
// written. The position is that of the value, column 11, not that of the key.
TEST(SongFile, WarnsOfAChannelTheRendererSkips)
{
    Song song;
    SongReport report;
    ASSERT_TRUE(parseSong(oneRender("channel = 17\nmix = 0.1\nleft = 1\nright = 1\nsteps = \"C4\"\n"), "song.toml",
                          song, report));
    EXPECT_EQ(report.warnings, std::vector<std::string>{"song.toml:2:11: warning: channel 17 is above 16, so the "
                                                        "renderer skips this render, as the player would"});
    EXPECT_EQ(song.renders[0].channel, 17);
}

// Every finite gain is taken: a mix far beyond full scale only wraps, and a
// sample beyond what the 16-bit conversion can truncate becomes the word 0.
TEST(SongFile, TakesGainsFarBeyondFullScale)
{
    Song song;
    SongReport report;
    ASSERT_TRUE(parseSong(oneRender("channel = 1\nmix = 3e38\nleft = 1e30\nright = -1e30\nsteps = \"C4 - - -\"\n"),
                          "song.toml", song, report))
        << report.problem;
    // The order matters: the render fills the mix, the peak is measured on those float samples,
    // and only then are they converted.
    renderSong(song);
    EXPECT_GT(mixPeak().magnitude, 1.0e30);
    // No words are compared here; what is exercised is that the conversion gets through samples of
    // this size.
    convertToPcm16();
}

// --- the built-in piece as a song ---

TEST(BuiltinSong, IsTheFileKeptInTheRepository)
{
    // The comparison is of the whole text, comments and blanks included, so an edit to either side
    // needs the same edit to the other.
    EXPECT_EQ(builtinSongText(), sourceFileText("songs/builtin.toml"));
}

TEST(BuiltinSong, ReadsBackAsTheScheduleRowForRow)
{
    const Song song = parsed(builtinSongText());
    // Stops the test on a mismatch, since the loop indexes both lists by the same row.
    ASSERT_EQ(song.renders.size(), TrackSchedule.size());
    for (std::size_t row = 0; row < TrackSchedule.size(); ++row) {
        SCOPED_TRACE(row + 1);
        const TrackSpec& want = TrackSchedule[row];
        const SongRender& got = song.renders[row];
        EXPECT_EQ(got.channel, want.channel);
        EXPECT_TRUE(sameBits(got.mixGain, want.mixGain));
        EXPECT_TRUE(sameBits(got.leftGain, want.leftGain));
        EXPECT_TRUE(sameBits(got.rightGain, want.rightGain));
        // 512 units and the end code. The length is asserted first because the next line reads
        // exactly 513 codes through the schedule's bare pointer, so each row of the schedule must
        // hold at least that many.
        ASSERT_EQ(got.steps.size(), 513u);
        EXPECT_EQ(std::vector<StepCode>(want.steps, want.steps + 513), got.steps);
    }
}

TEST(BuiltinSong, RendersToThePiecesOwnPcm)
{
    const Song song = parsed(builtinSongText());
    // The random state is a global that outlives a test, so an earlier render in the same process
    // could leave it elsewhere. It is set right before the render because the digest holds only
    // for this starting state.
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
        // The empty check must come before line[0] is read. A line with a name but no digest is
        // skipped too, so its song counts as having no pin and the comparison of the maps fails.
        // Words after the digest are ignored.
        if (line.empty() || line[0] == '#' || !(words >> name >> digest)) {
            continue;
        }
        // If a name appears twice, the later line wins.
        digests[name] = digest;
    }
    return digests;
}

// Every song in songs/ renders, as the first render of a process, to the PCM
// pinned for it, and every song has a pin: a change to any path that songs
// take shows here, as the piece's own digest shows a change to the sound.
TEST(ExampleSongs, EachRendersToItsPinnedDigest)
{
    // Keyed by name, so the order in which the directory lists its files, which is unspecified,
    // has no effect on the result.
    std::map<std::string, std::string> rendered;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(WAVE_SOURCE_DIR) + "/songs")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".toml") {
            continue;
        }
        SCOPED_TRACE(name);
        const Song song = parsed(sourceFileText("songs/" + name));
        // Set again for every song; otherwise a digest could depend on which songs were rendered
        // before it.
        randomState = 1;
        rendered[name] = sha256Hex(renderPcm(&song).words, PcmBytes);
    }
    // Comparing whole maps catches both directions: a song without a pin, and a pin whose song is
    // gone.
    EXPECT_EQ(rendered, pinnedSongDigests());
}

// The example that the README gives is the one kept in songs/, and reads.
TEST(ReadmeExample, IsTheExampleSongAndReads)
{
    const std::string readme = sourceFileText("README.md");
    const std::string opening = "```toml\n";
    // Takes the first TOML block of the README, so another one placed above the example would be
    // compared in its stead.
    const std::size_t start = readme.find(opening);
    ASSERT_NE(start, std::string::npos);
    // The search starts after the opening fence and needs a newline right after the closing one.
    // The assertion on start must come first, since adding to npos would wrap round to a small
    // offset.
    const std::size_t end = readme.find("```\n", start + opening.size());
    ASSERT_NE(end, std::string::npos);
    // Leaves out both fences but keeps the newline before the closing one, so the song file must
    // end in a newline as well.
    const std::string example = readme.substr(start + opening.size(), end - start - opening.size());
    EXPECT_EQ(example, sourceFileText("songs/first-steps.toml"));
    EXPECT_EQ(parsed(example).title, "First steps");
}

} // namespace
