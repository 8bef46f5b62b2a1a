// The seven strings of the piece against their description: what each one
// holds, the chord cycle, the bars written out in full, and every rule the
// melody keeps.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "piece/song_strings.h"

namespace {

// Takes the string numbers 1 to 7 used in the tables below and shifts them by one to index the
// array. The number is not checked, so 0 or 8 would read outside it. The array holds pointers, so
// the reference returned is to the piece's own string and not to a copy.
const SongString& songString(int number)
{
    static const SongString* const strings[] = {&StepString1, &StepString2, &StepString3, &StepString4,
                                                &StepString5, &StepString6, &StepString7};
    return *strings[number - 1];
}

// Bars and positions both count from 0: bar 7, position 30 is unit 7 * 32 + 30 = 254, and bar 8
// begins at unit 256.
int unitAt(int bar, int position)
{
    return bar * SONG_BAR_UNITS + position;
}

// Whatever is not one of the three marks counts as a note, even a number outside 40 to 73; that
// range is checked by the first test alone.
bool isNote(StepCode code)
{
    return code != STEP_HOLD && code != STEP_REST && code != STEP_END;
}

// Both ends of the range are included, and the results count from the start of the bar, not of the
// string. A bar without notes gives an empty list, which is what the silent bars in the noise
// table expect.
std::vector<int> notePositionsInBar(const SongString& steps, int bar, int from = 0, int to = 31)
{
    std::vector<int> positions;
    for (int position = from; position <= to; ++position) {
        if (isNote(steps[unitAt(bar, position)])) {
            positions.push_back(position);
        }
    }
    return positions;
}

// --- every string ---

TEST(SongStrings, EveryStringEndsAtUnit512AndHoldsOnlyHoldsRestsAndNotes40To73)
{
    for (int number = 1; number <= 7; ++number) {
        SCOPED_TRACE(number);
        const SongString& steps = songString(number);
        // 512 units and the end mark. This has to stop the test on failure, since the lines after
        // it index up to 512 and would read past a shorter string.
        ASSERT_EQ(steps.size(), 513u);
        EXPECT_EQ(steps[512], STEP_END);
        for (int unit = 0; unit < SONG_UNITS; ++unit) {
            const StepCode code = steps[unit];
            // An end mark is not among the codes accepted here, so a string that stops early fails
            // at that unit.
            EXPECT_TRUE(code == STEP_HOLD || code == STEP_REST || (code >= 40 && code <= 73))
                << "unit " << unit << " holds " << int{code};
        }
    }
}

// Notes, holds and rests of a row add up to the 512 units, for example 160 + 320 + 32 for string
// 1. A row edited in one count needs another count changed with it.
struct StringCounts {
    int number;
    int firstNoteUnit;
    int notes;
    int holds;
    int rests;
    std::set<int> noteNumbers;
};

TEST(SongStrings, EachStringHasItsFirstNoteAndItsCountsOfNotesHoldsAndRests)
{
    const StringCounts cases[] = {
        {1, 2, 160, 320, 32, {58, 60, 61}},
        {2, 2, 160, 320, 32, {54, 56, 58}},
        {3, 0, 128, 384, 0, {42, 44, 46}},
        {4, 64, 432, 80, 0, {42, 44, 46, 49, 51, 53, 58, 60, 61}},
        {5, 256, 76, 436, 0, {53, 58, 60, 61, 63, 65, 68, 70, 72, 73}},
        {6, 128, 101, 411, 0, {40}},
        {7, 126, 63, 449, 0, {64}},
    };
    for (const StringCounts& expected : cases) {
        SCOPED_TRACE(expected.number);
        const SongString& steps = songString(expected.number);
        // The first note starts as -1 because unit 0 is a real answer: string 3 begins there.
        int firstNote = -1, notes = 0, holds = 0, rests = 0;
        std::set<int> numbers;
        for (int unit = 0; unit < SONG_UNITS; ++unit) {
            const StepCode code = steps[unit];
            if (code == STEP_HOLD) {
                ++holds;
            } else if (code == STEP_REST) {
                ++rests;
            } else {
                // This branch takes every code other than a hold or a rest. The loop stops before
                // unit 512, so the end mark is not counted as a note.
                ++notes;
                numbers.insert(code);
                if (firstNote < 0) {
                    firstNote = unit;
                }
            }
        }
        EXPECT_EQ(firstNote, expected.firstNoteUnit);
        EXPECT_EQ(notes, expected.notes);
        EXPECT_EQ(holds, expected.holds);
        EXPECT_EQ(rests, expected.rests);
        EXPECT_EQ(numbers, expected.noteNumbers);
    }
}

struct FullBar {
    int number;
    int bar;
    // Raw step codes, with 0 for a hold and 127 for a rest, so a change to the value of either
    // mark shows up here too.
    std::vector<int> codes;
};

TEST(SongStrings, BarsWrittenOutInFull)
{
    // In string 4 the three-note figure does not run on across the half bar: position 15 is 42
    // again, and position 16 starts the next figure at 44.
    const FullBar cases[] = {
        {1, 0, {127, 0, 58, 0, 0, 58, 0, 0, 58, 0, 0, 58, 0, 0, 58, 0,
                127, 0, 60, 0, 0, 60, 0, 0, 60, 0, 0, 60, 0, 0, 60, 0}},
        {3, 0, {42, 0, 0, 0, 42, 0, 0, 0, 42, 0, 0, 0, 42, 0, 0, 0,
                44, 0, 0, 0, 44, 0, 0, 0, 44, 0, 0, 0, 44, 0, 0, 0}},
        {4, 2, {42, 49, 58, 42, 49, 58, 42, 49, 58, 42, 49, 58, 42, 49, 58, 42,
                44, 51, 60, 44, 51, 60, 44, 51, 60, 44, 51, 60, 44, 51, 60, 44}},
        {6, 7, {40, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 40}},
    };
    for (const FullBar& expected : cases) {
        SCOPED_TRACE(::testing::Message() << "string " << expected.number << ", bar " << expected.bar);
        const SongString& steps = songString(expected.number);
        std::vector<int> codes;
        for (int position = 0; position < SONG_BAR_UNITS; ++position) {
            codes.push_back(steps[unitAt(expected.bar, position)]);
        }
        EXPECT_EQ(codes, expected.codes);
    }
}

// --- strings 1 to 4: the cycle of four half bars ---

struct ChordString {
    int number;
    int firstBar;                             // the holds before it are silent
    std::vector<int> restPositions;           // within a half bar
    std::vector<int> notePositions;           // within a half bar
    // A row may have fewer numbers than the half bar has notes, and they then repeat. String 4
    // gives three for sixteen notes, while the last half bar of string 2 gives one for each of its
    // five.
    std::vector<std::vector<int>> halfBars;   // note numbers of the cycle's half bars, taken in turn
};

TEST(SongStrings, ChordStringsRepeatTheCycleOfFourHalfBarsInTheirRhythms)
{
    const std::vector<int> everyUnit = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const ChordString cases[] = {
        {1, 0, {0}, {2, 5, 8, 11, 14}, {{58}, {60}, {61}, {60}}},
        {2, 0, {0}, {2, 5, 8, 11, 14}, {{54}, {56}, {58}, {58, 58, 56, 56, 56}}},
        {3, 0, {}, {0, 4, 8, 12}, {{42}, {44}, {46}, {44}}},
        {4, 2, {}, everyUnit, {{42, 49, 58}, {44, 51, 60}, {46, 53, 61}, {44, 51, 60}}},
    };
    for (const ChordString& expected : cases) {
        const SongString& steps = songString(expected.number);
        // For strings that start in bar 0 this loop does nothing; for string 4 it covers units 0
        // to 63.
        for (int unit = 0; unit < unitAt(expected.firstBar, 0); ++unit) {
            EXPECT_EQ(steps[unit], STEP_HOLD) << "string " << expected.number << ", unit " << unit;
        }
        // Half bars are numbered through the whole string, and half bar h starts at unit 16 * h.
        // String 4 enters at half bar 4, and 4 % 4 is 0, so it too begins with the first entry of
        // the cycle.
        for (int half = 2 * expected.firstBar; half < 2 * SONG_BARS; ++half) {
            if (expected.number == 4 && half == 15) {
                continue; // the break in bar 7, below
            }
            SCOPED_TRACE(::testing::Message() << "string " << expected.number << ", half bar " << half);
            const std::vector<int>& numbers = expected.halfBars[half % 4];
            std::vector<int> rests, notes, noteNumbers, expectedNumbers;
            for (int position = 0; position < 16; ++position) {
                const StepCode code = steps[16 * half + position];
                if (code == STEP_REST) {
                    rests.push_back(position);
                } else if (code != STEP_HOLD) {
                    notes.push_back(position);
                    noteNumbers.push_back(code);
                    // The position was pushed just before, so size less one is the index of this
                    // note within its half bar. The sixteenth note of string 4 has index 15, and
                    // 15 % 3 = 0 picks the first number again.
                    expectedNumbers.push_back(numbers[(notes.size() - 1) % numbers.size()]);
                }
            }
            EXPECT_EQ(rests, expected.restPositions);
            // Together with the rests this pins the holds as well: a position in neither list must
            // have held one.
            EXPECT_EQ(notes, expected.notePositions);
            EXPECT_EQ(noteNumbers, expectedNumbers);
        }
    }
}

TEST(SongStrings, ArpeggioHoldsItsLastNoteThroughTheSecondHalfOfBar7)
{
    const SongString& steps = StepString4;
    // Unit 239 is the last of half bar 14, the third of the cycle, whose sixteenth note is 46
    // again. Unit 256 then takes up the cycle from its first entry, 42.
    EXPECT_EQ(steps[239], 46);
    for (int unit = 240; unit <= 255; ++unit) {
        EXPECT_EQ(steps[unit], STEP_HOLD) << "unit " << unit;
    }
    EXPECT_EQ(steps[256], 42);
}

// --- strings 6 and 7: the noise patterns and their changes ---

struct NoiseBars {
    int number;
    std::vector<int> bars;
    std::vector<int> notePositions;
};

TEST(SongStrings, NoiseStringsPlaceTheirNotesBarByBar)
{
    const std::vector<int> beats = {0, 4, 8, 12, 16, 20, 24, 28};
    const NoiseBars cases[] = {
        {6, {0, 1, 2, 3}, {}},
        {6, {4, 6, 8, 9, 10, 12, 13, 14}, beats},
        {6, {5}, {0, 4, 8, 12, 16, 20, 24, 28, 30}},
        {6, {7}, {0, 4, 8, 12, 30, 31}},
        {6, {11, 15}, {0, 4, 8, 12, 16, 20, 24, 28, 29, 30, 31}},
        {7, {0, 1, 2}, {}},
        {7, {3}, {30, 31}},
        {7, {4, 6, 8, 10, 12, 14}, {4, 12, 20, 28}},
        {7, {5, 9}, {4, 12, 20, 28, 31}},
        {7, {7}, {4, 12, 28, 29, 30, 31}},
        {7, {11, 13, 15}, {4, 12, 20, 28, 29, 30, 31}},
    };
    // Sets, so a bar listed twice counts once and cannot hide one left out of the table.
    std::map<int, std::set<int>> barsSeen;
    for (const NoiseBars& expected : cases) {
        for (const int bar : expected.bars) {
            barsSeen[expected.number].insert(bar);
            // Only positions are compared; that the notes are 40 in string 6 and 64 in string 7
            // comes from the counts above.
            EXPECT_EQ(notePositionsInBar(songString(expected.number), bar), expected.notePositions)
                << "string " << expected.number << ", bar " << bar;
        }
    }
    // The table covers every bar of both strings.
    EXPECT_EQ(barsSeen[6].size(), 16u);
    EXPECT_EQ(barsSeen[7].size(), 16u);
}

// --- string 5: the melody ---

struct MelodyNote {
    int unit;
    int number;
    int length; // units up to the next note, the last one up to unit 512
};

// Gathers the notes in order with length 0, then fills in the lengths in a second pass, once the
// next note is known. The last one, at unit 508, gets 512 - 508 = 4. A rest would not shorten a
// note here; the test below makes sure the string has none.
std::vector<MelodyNote> melodyNotes()
{
    std::vector<MelodyNote> notes;
    for (int unit = 0; unit < SONG_UNITS; ++unit) {
        if (isNote(StepString5[unit])) {
            notes.push_back({unit, StepString5[unit], 0});
        }
    }
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const int next = i + 1 < notes.size() ? notes[i + 1].unit : SONG_UNITS;
        notes[i].length = next - notes[i].unit;
    }
    return notes;
}

// The notes are filtered after their lengths are set, so a length may reach into the next bar.
std::vector<MelodyNote> melodyNotesInBar(int bar)
{
    std::vector<MelodyNote> inBar;
    for (const MelodyNote& note : melodyNotes()) {
        if (note.unit / SONG_BAR_UNITS == bar) {
            inBar.push_back(note);
        }
    }
    return inBar;
}

TEST(Melody, PlaysSeventySixNotesFromUnit256ToUnit508WithoutARest)
{
    const std::vector<MelodyNote> notes = melodyNotes();
    // Stops the test on a wrong count, so that front and back are not called on an empty list.
    ASSERT_EQ(notes.size(), 76u);
    EXPECT_EQ(notes.front().unit, 256);
    EXPECT_EQ(notes.back().unit, 508);
    for (int unit = 0; unit < SONG_UNITS; ++unit) {
        EXPECT_NE(StepString5[unit], STEP_REST) << "unit " << unit;
    }
}

TEST(Melody, UsesEachNoteNumberAsOftenAsWritten)
{
    const std::map<int, int> expected = {{53, 1}, {58, 7}, {60, 5}, {61, 5}, {63, 20},
                                         {65, 22}, {68, 9}, {70, 2}, {72, 3}, {73, 2}};
    std::map<int, int> uses;
    for (const MelodyNote& note : melodyNotes()) {
        ++uses[note.number];
    }
    // Whole maps are compared, so a note number missing from the table fails as well as a wrong
    // count. The counts add up to 76.
    EXPECT_EQ(uses, expected);
}

TEST(Melody, HasItsNumberOfNotesInEachBar)
{
    // A bar without notes gets no entry, so the absence of bars 0 to 7 also says the melody is
    // silent there.
    const std::map<int, int> expected = {{8, 11}, {9, 9}, {10, 11}, {11, 9}, {12, 10}, {13, 8}, {14, 10}, {15, 8}};
    std::map<int, int> perBar;
    for (const MelodyNote& note : melodyNotes()) {
        ++perBar[note.unit / SONG_BAR_UNITS];
    }
    EXPECT_EQ(perBar, expected);
}

struct RepeatedSpan {
    int bar;
    int sameAsBar;
    int fromPosition;
    int toPosition;
};

TEST(Melody, RepeatsItsPhraseOpeningsAndLeadIns)
{
    const RepeatedSpan cases[] = {
        {8, 10, 0, 31},  // the first two phrases begin alike
        {12, 14, 0, 15}, // the last two phrases begin alike
        {11, 13, 16, 31},
    };
    for (const RepeatedSpan& span : cases) {
        for (int position = span.fromPosition; position <= span.toPosition; ++position) {
            // Compares codes and not just notes, so the holds must agree too. For bars 11 and 13
            // these are units 368 to 383 against 432 to 447.
            EXPECT_EQ(StepString5[unitAt(span.bar, position)], StepString5[unitAt(span.sameAsBar, position)])
                << "bars " << span.bar << " and " << span.sameAsBar << ", position " << position;
        }
    }
}

TEST(Melody, BarsEightToFourteenHoldANoteBetweenTwoGroups)
{
    for (int bar = 8; bar <= 14; ++bar) {
        SCOPED_TRACE(::testing::Message() << "bar " << bar);
        std::vector<MelodyNote> first, second;
        for (const MelodyNote& note : melodyNotesInBar(bar)) {
            const int position = note.unit % SONG_BAR_UNITS;
            EXPECT_TRUE(position <= 8 || position >= 20) << "position " << position << " is in no group";
            (position <= 8 ? first : second).push_back(note);
        }
        ASSERT_FALSE(first.empty());
        ASSERT_FALSE(second.empty());
        EXPECT_EQ(first.front().unit % SONG_BAR_UNITS, 0);
        EXPECT_TRUE(std::set<int>({7, 8}).count(first.back().unit % SONG_BAR_UNITS));
        EXPECT_TRUE(std::set<int>({20, 22}).count(second.front().unit % SONG_BAR_UNITS));
        EXPECT_TRUE(std::set<int>({28, 30}).count(second.back().unit % SONG_BAR_UNITS));
        // The next note opens the second group of the same bar, so the bounds follow from the
        // positions above: from 8 to 20 is 12 units, from 7 to 22 is 15.
        EXPECT_GE(first.back().length, 12);
        EXPECT_LE(first.back().length, 15);
    }
}

TEST(Melody, LastBarSpreadsEightNotesOverTheWholeBarFromPosition0)
{
    const std::vector<int> positions = notePositionsInBar(StepString5, 15);
    ASSERT_EQ(positions.size(), 8u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 28);
}

TEST(Melody, StandsOnEvenPositionsButForFourNotes)
{
    const std::set<std::pair<int, int>> expected = {{12, 7}, {13, 7}, {14, 7}, {15, 3}};
    std::set<std::pair<int, int>> odd;
    for (const MelodyNote& note : melodyNotes()) {
        // A bar has an even number of units, so an odd unit is also an odd position in its bar.
        // The pairs are bar and position: unit 483 is {15, 3}.
        if (note.unit % 2 != 0) {
            odd.insert({note.unit / SONG_BAR_UNITS, note.unit % SONG_BAR_UNITS});
        }
    }
    EXPECT_EQ(odd, expected);
}

TEST(Melody, NoteLengthsFollowTheHistogramAndOnlyTheHeldNotesAreLong)
{
    // These are 69 notes, which with the seven held ones make the 76 of the melody.
    const std::map<int, int> expectedShort = {{1, 3}, {2, 52}, {3, 2}, {4, 11}, {8, 1}};
    // The held notes: the last of the first group in each of bars 8 to 14.
    std::set<int> heldUnits;
    for (int bar = 8; bar <= 14; ++bar) {
        // Stays -1 if the bar has no first group. No note has that unit, so the comparison with
        // the long notes would then fail.
        int lastOfFirstGroup = -1;
        for (const MelodyNote& note : melodyNotesInBar(bar)) {
            if (note.unit % SONG_BAR_UNITS <= 8) {
                lastOfFirstGroup = note.unit;
            }
        }
        heldUnits.insert(lastOfFirstGroup);
    }
    ASSERT_EQ(heldUnits.size(), 7u);
    std::map<int, int> shortLengths;
    std::set<int> longUnits;
    for (const MelodyNote& note : melodyNotes()) {
        // The held notes were found by position and these by length, and the two sets must agree.
        // A length of 16 or more goes to the histogram, which has no entry for it, and fails
        // there.
        if (note.length >= 12 && note.length <= 15) {
            longUnits.insert(note.unit);
        } else {
            ++shortLengths[note.length];
        }
    }
    EXPECT_EQ(shortLengths, expectedShort);
    EXPECT_EQ(longUnits, heldUnits);
}

} // namespace
