// wave-play's parts that need no device: how moments are written and
// found on a song's timing, the command line, the keys, the loop's seam and
// the status line.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "play/key_input.h"
#include "play/play_options.h"
#include "play/playhead.h"
#include "play/song_bars.h"
#include "play/status_text.h"
#include "play/time_text.h"
#include "terminal/terminal_line.h"

namespace {

// A bar of the piece's timing: 16 units of 2756 frames.
constexpr std::int32_t PieceBar = 16 * SND_UNIT_FRAMES;

// One row is a text and what reading it must give. Where readable is false, the test never looks
// at start or end, so their zeros carry no meaning there.
struct MomentCase {
    const char* text;
    bool readable;
    std::int32_t start; // frame as a start, on the piece's timing; -1 beyond the block
    std::int32_t end;   // frame as the end of a range
};

TEST(Moments, AreReadInTheirThreeFormsAndNoneIsTakenForAnother)
{
    // Times go to the nearest frame: 0:07.25 is 7.25 * 22050 = 159862.5 and must give 159863. A
    // huge number such as 99999999999:00 still reads and only fails to find a frame, so the form
    // of a text is judged apart from its place in the block. After a colon the seconds need
    // exactly two digits below 60, a fraction needs a digit before its point, and bars count from
    // 1.
    for (const MomentCase& c : {
             MomentCase{"90s", true, 90 * 22050, 90 * 22050},
             MomentCase{"12.5s", true, 275625, 275625},
             MomentCase{"0.00002s", true, 0, 0}, // 0.441 frames: the nearest frame
             MomentCase{"1:30", true, 90 * 22050, 90 * 22050},
             MomentCase{"0:07.25", true, 159863, 159863},
             MomentCase{"3:00", true, -1, SND_BUFFER_FRAMES}, // the end of the block, no frame of it
             MomentCase{"180s", true, -1, SND_BUFFER_FRAMES},
             MomentCase{"99999999999:00", true, -1, -1},
             MomentCase{"b1", true, 0, PieceBar},
             MomentCase{"b17", true, 16 * PieceBar, 17 * PieceBar},
             MomentCase{"b90", true, 89 * PieceBar, 90 * PieceBar},
             MomentCase{"b91", true, 90 * PieceBar, SND_BUFFER_FRAMES}, // the last bar, cut by the block
             MomentCase{"b92", true, -1, -1},
             MomentCase{"b99999999999", true, -1, -1},
             MomentCase{"30", false, 0, 0},
             MomentCase{"1:5", false, 0, 0},
             MomentCase{"1:60", false, 0, 0},
             MomentCase{"1:055", false, 0, 0},
             MomentCase{"b0", false, 0, 0},
             MomentCase{"b", false, 0, 0},
             MomentCase{"s", false, 0, 0},
             MomentCase{".5s", false, 0, 0},
             MomentCase{"1e3s", false, 0, 0},
             MomentCase{"-1s", false, 0, 0},
             MomentCase{"bar 3", false, 0, 0},
         }) {
        SCOPED_TRACE(c.text);
        TimePoint point;
        ASSERT_EQ(readTimePoint(c.text, point), c.readable);
        if (c.readable) {
            // The last argument chooses between a bar's two meanings. As a start, b17 is its first
            // frame, 16 * 44096 = 705536; as an end it is 17 * 44096 = 749632, where bar 18
            // begins, so a range up to b17 takes in the whole bar. A time gives the same frame
            // both ways, except at 3:00, which can end a range but has no frame to start from.
            EXPECT_EQ(frameOf(point, BuiltinTiming, false), c.start);
            EXPECT_EQ(frameOf(point, BuiltinTiming, true), c.end);
        }
    }
}

// A bar starts a pair of units, so a swing never moves it; a tempo does.
TEST(Moments, BarsFollowTheSongsTiming)
{
    // The swing is at its largest, so any shift it gave to the start of a bar would show.
    const UnitTiming fast = timingOf(FastestTempo, MostSwing);
    TimePoint bar;
    ASSERT_TRUE(readTimePoint("b3", bar));
    EXPECT_EQ(frameOf(bar, fast, false), unitStart(fast, 32));
    // Bar 3 starts at unit (3 - 1) * 16 = 32, and even spacing must find the same frame as
    // unitStart does with the swing applied.
    EXPECT_EQ(frameOf(bar, fast, false), 32 * fast.unitFrames);
    EXPECT_EQ(barAt(fast, unitStart(fast, 32) - 1), 2);
    EXPECT_EQ(barAt(fast, unitStart(fast, 32)), 3);
    EXPECT_EQ(barAt(BuiltinTiming, 0), 1);
    // Bar 226 starts at unit 225 * 16 = 3600. That is beyond the block's 3969000 frames only while
    // a unit lasts at least 1103 frames, so a faster limit on the tempo would need a later bar
    // here.
    EXPECT_EQ(barStart(fast, 226), -1) << "starts beyond the block at the fastest tempo";
}

TEST(Moments, ABareNumberIsAskedWhatItIs)
{
    EXPECT_EQ(timeProblem("--from", "30"), "--from 30: seconds or a bar? Write 30s for seconds, or b30 for bar 30");
    EXPECT_EQ(timeProblem("--from", "2.5"), "--from 2.5: write 2.5s for seconds");
    // The escape byte must come back as the four characters \x1B, because a terminal would act on
    // a raw one when the message is printed.
    EXPECT_EQ(timeProblem("--from", "soon\x1B"),
              "--from soon\\x1B: a moment is written in seconds (90s, 12.5s), minutes and seconds (1:30) or as a bar "
              "(b17)");
}

TEST(Moments, ClockShowsMinutesAndWholeSeconds)
{
    EXPECT_EQ(clockText(0), "0:00");
    // One frame short of 1:06 still shows 1:05: the clock rounds down, unlike the reading of a
    // moment.
    EXPECT_EQ(clockText(66 * 22050 - 1), "1:05");
    EXPECT_EQ(clockText(SND_BUFFER_FRAMES), "3:00");
}

// The arguments leave out the program's name. The problem is compared in every row, so it has to
// be empty wherever the verdict is not Invalid.
struct CommandLineCase {
    std::vector<const char*> arguments;
    PlayVerdict verdict;
    const char* problem;
};

TEST(PlayCommandLine, IsReadOrRefusedInOneLine)
{
    // An unknown option is refused even with --help after it. A range is split at its dash and its
    // ends are judged singly, so 5-b8 is refused for the 5 alone, in the words --from uses for a
    // bare number.
    for (const CommandLineCase& c : {
             CommandLineCase{{}, PlayVerdict::Play, ""},
             CommandLineCase{{"song.toml", "--watch", "--from", "b3", "--loop", "b3-b4", "--solo", "2"},
                             PlayVerdict::Play, ""},
             CommandLineCase{{"--", "-odd.toml"}, PlayVerdict::Play, ""},
             CommandLineCase{{"--loud", "--help"}, PlayVerdict::Invalid, "unknown option '--loud'"},
             CommandLineCase{{"song.toml", "-h"}, PlayVerdict::ShowHelp, ""},
             CommandLineCase{{"--version"}, PlayVerdict::ShowVersion, ""},
             CommandLineCase{{"a.toml", "b\x1B.toml"}, PlayVerdict::Invalid,
                             "only one SONG may be given, not also 'b\\x1B.toml'"},
             CommandLineCase{{"--watch"}, PlayVerdict::Invalid, "--watch needs a SONG file to watch"},
             CommandLineCase{{"--from"}, PlayVerdict::Invalid,
                             "--from needs a moment, as in --from 1:30, --from 90s or --from b17"},
             CommandLineCase{{"--from", "12"}, PlayVerdict::Invalid,
                             "--from 12: seconds or a bar? Write 12s for seconds, or b12 for bar 12"},
             CommandLineCase{{"--loop", "b5"}, PlayVerdict::Invalid,
                             "--loop b5: a range is FROM-TO, as in b5-b8 or 0:10-0:20"},
             CommandLineCase{{"--loop", "5-b8"}, PlayVerdict::Invalid,
                             "--loop 5: seconds or a bar? Write 5s for seconds, or b5 for bar 5"},
             CommandLineCase{{"--loop", ""}, PlayVerdict::Invalid,
                             "--loop needs a range FROM-TO, as in --loop b5-b8 or --loop 0:10-0:20"},
             CommandLineCase{{"--mute", "0"}, PlayVerdict::Invalid,
                             "--mute needs the number of a track, as in --mute 2: tracks count from 1, in the order "
                             "the song writes them"},
         }) {
        // The row without arguments has no first element to name it by.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        const ParsedPlayCommandLine parsed =
            parsePlayCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(parsed.verdict, c.verdict);
        EXPECT_EQ(parsed.problem, c.problem);
    }
}

TEST(PlayCommandLine, KeepsWhatItRead)
{
    const char* arguments[] = {"--mute", "3", "--loop", "0:10-b8", "song.toml", "--solo", "1", "--solo", "4"};
    // The count must match the array above, which holds nine entries and no program name.
    const ParsedPlayCommandLine parsed = parsePlayCommandLine(9, arguments);
    ASSERT_EQ(parsed.verdict, PlayVerdict::Play);
    const PlayOptions& options = parsed.options;
    EXPECT_EQ(options.song, "song.toml");
    EXPECT_EQ(options.solo, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(options.mute, (std::vector<std::int32_t>{3}));
    ASSERT_TRUE(options.loop.has_value());
    EXPECT_EQ(options.loopText, "0:10-b8");
    // A time is turned into a frame at once, 10 * 22050 = 220500, while a bar is kept as its
    // number, because its frame depends on the timing of the song. The two forms may be mixed in
    // one range.
    EXPECT_EQ(options.loop->from.frame, 10 * 22050);
    EXPECT_EQ(options.loop->to.bar, 8);
    EXPECT_FALSE(options.from.has_value());
}

// The last field is what takeKeys must leave in the string, to be completed by the next read.
struct KeysCase {
    std::string bytes;
    std::vector<Key> keys;
    std::string left;
};

TEST(KeyInput, ArrowsSpaceAndQAreTakenAndTheRestDropped)
{
    using enum Key;
    // Arrows come in two forms, Esc [ and Esc O, and both count. A longer sequence such as
    // Ctrl-arrow has to be dropped whole, or its tail would be read as keys of its own. Only an
    // unfinished sequence stays behind.
    for (const KeysCase& c : {
             KeysCase{" q", {PauseOrPlay, Quit}, ""},
             KeysCase{"\x1B[C\x1B[D\x1BOC\x1BOD", {BarOn, BarBack, BarOn, BarBack}, ""},
             KeysCase{"x\x1B[1;5C Q", {PauseOrPlay, Quit}, ""}, // Ctrl-arrow is not a bar
             KeysCase{"\x1B\x1B[C", {BarOn}, ""},               // the Esc key, then an arrow
             KeysCase{" \x1B[", {PauseOrPlay}, "\x1B["},         // the rest of the arrow still to come
             KeysCase{"\x1B", {}, "\x1B"},
         }) {
        SCOPED_TRACE(c.bytes);
        std::string pending = c.bytes;
        EXPECT_EQ(takeKeys(pending), c.keys);
        EXPECT_EQ(pending, c.left);
    }
}

TEST(KeyInput, AnArrowSplitAcrossReadsIsOneKey)
{
    // The same string is passed each time and grows by one byte, as it would between reads; no key
    // may be reported before the final D arrives.
    std::string pending = "\x1B";
    EXPECT_TRUE(takeKeys(pending).empty());
    pending += "[";
    EXPECT_TRUE(takeKeys(pending).empty());
    pending += "D";
    EXPECT_EQ(takeKeys(pending), std::vector<Key>{Key::BarBack});
}

// Takes `count` frames at a time until `total` are taken.
std::vector<FrameRun> takeAll(Playhead& head, std::int32_t count, std::int32_t total)
{
    std::vector<FrameRun> all;
    for (std::int32_t taken = 0; taken < total; taken += count) {
        // A take that crosses the loop's end comes back as more than one run, so the array has
        // room for the most that takeFrames can write.
        FrameRun runs[MostRunsPerTake];
        const int written = takeFrames(head, count, runs);
        std::int32_t frames = 0;
        for (int i = 0; i < written; ++i) {
            all.push_back(runs[i]);
            frames += runs[i].count;
        }
        // The runs of a take must add up to exactly what was asked for; a shortfall at the seam
        // would be heard as a gap.
        EXPECT_EQ(frames, count);
    }
    return all;
}

// The frames of the runs, in order: the sound as the device gets it.
std::vector<std::int32_t> framesOf(const std::vector<FrameRun>& runs)
{
    std::vector<std::int32_t> frames;
    for (const FrameRun& run : runs) {
        for (std::int32_t i = 0; i < run.count; ++i) {
            frames.push_back(run.first + i);
        }
    }
    return frames;
}

TEST(Playhead, ALoopsEndIsFollowedByItsStartWithoutAGap)
{
    Playhead head;
    head.loopStart = 10000;
    // The loop is 7 frames longer than a take, so the seam falls 7 frames later in each take
    // instead of at the same place.
    head.loopEnd = 10000 + MinimumLoopFrames + 7;
    moveTo(head, 11000);
    const std::vector<std::int32_t> frames = framesOf(takeAll(head, MinimumLoopFrames, 3 * MinimumLoopFrames));

    ASSERT_EQ(frames.size(), 3u * MinimumLoopFrames);
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // The loop's end is exclusive: loopEnd - 1 is the last frame played, and loopStart comes
        // straight after it.
        const std::int32_t expected = frames[i - 1] + 1 == head.loopEnd ? head.loopStart : frames[i - 1] + 1;
        ASSERT_EQ(frames[i], expected) << "at frame " << i << " of what was taken";
    }
    EXPECT_EQ(frames.front(), 11000);
    // Starting 1000 frames in, the first pass ends after MinimumLoopFrames - 993 frames, and the
    // next two each MinimumLoopFrames + 7 later. All three ends fit into the three takes.
    EXPECT_EQ(std::count(frames.begin(), frames.end(), head.loopEnd - 1), 3);
}

TEST(Playhead, GivesWhatIsRenderedUpToTheSongsEnd)
{
    Playhead head;
    head.next = 500;
    // The second argument is how many frames are rendered and the third is the song's end, -1
    // while there is none. The answer stops at the nearer of the two, 1200 - 500 = 700, and is 0,
    // not negative, when the position is already past it.
    EXPECT_EQ(framesAvailable(head, 400, -1), 0);
    EXPECT_EQ(framesAvailable(head, 4000, -1), 3500);
    EXPECT_EQ(framesAvailable(head, SND_BUFFER_FRAMES, 1200), 700);
    EXPECT_EQ(framesAvailable(head, SND_BUFFER_FRAMES, 300), 0);
    head.loopStart = 0;
    head.loopEnd = 3000;
    EXPECT_EQ(framesAvailable(head, 2999, -1), 2499) << "a loop not rendered whole gives what is rendered";
    EXPECT_EQ(framesAvailable(head, 3000, 300), std::numeric_limits<std::int32_t>::max())
        << "a loop rendered whole goes on past the song's end";
    // Frame 3000 is the loop's exclusive end and so already outside it.
    moveTo(head, 3000);
    EXPECT_EQ(head.next, 0) << "outside the loop is its start";
}

TEST(StatusLine, ShowsTitlePositionBarAndFitsTheTerminal)
{
    PlayStatus status;
    status.title = "First steps";
    status.heard = 12 * 22050;
    status.end = 66 * 22050;
    status.bar = 7;
    EXPECT_EQ(statusText(status, 80),
              "First steps  0:12 / 1:06  [######--------------------------------]  bar 7");
    status.paused = true;
    status.loop = "b5-b8";
    // With no end known, the total shows as -:-- and the bar stays empty, since there is no share
    // to fill.
    status.end = -1;
    // The text takes 63 of the 64 columns: the bar has shrunk to 8 cells to make room for the
    // paused and loop notes.
    EXPECT_EQ(statusText(status, 64), "First steps  0:12 / -:--  [--------]  bar 7  paused  loop b5-b8");
    for (const int columns : {80, 40, 20, 5, 1}) {
        status.title = "A title far too long for any narrow terminal, in \xC3\xA9t\xC3\xA9";
        SCOPED_TRACE(columns);
        // The width is counted in columns, not bytes, as each accented letter of the title takes
        // two bytes. One column always stays free, so a terminal 1 column wide gets an empty text.
        EXPECT_LT(columnsOf(statusText(status, columns)), static_cast<std::size_t>(std::max(columns, 1)));
    }
}

} // namespace
