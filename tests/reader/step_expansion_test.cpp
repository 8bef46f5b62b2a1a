// The steps language on its own, text in, codes out: the tokens at their
// edges, the mistakes musicians make and what they are told, groups,
// patterns and chords expanded to the voices the renderer reads, and every
// fault at the byte where it was written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/step_expansion.h"
#include "reader/step_text.h"

namespace {

using Voices = std::vector<std::vector<int>>;

// Feeds short step texts to expandTrack and readPatterns and compares the resulting voices, or the
// fault's offset and wording, with values written out by hand. A test lists its patterns as name
// and text, bookOf turns them into a PatternBook, and expandTrack reads a track against that book
// into a TrackExpansion. The book has to be built first, because it already holds each pattern's
// own fault, its usability, unit count and depth. Most cases are table rows run by
// expectExpansions or expectFaults; limits, circles and nesting have tests of their own that look
// into the book directly.
struct Pattern {
    std::string name;
    std::string text;
};

// The book of the patterns; the strings must outlive it.
PatternBook bookOf(const std::vector<Pattern>& patterns, const StepCapacity& capacity = {})
{
    // The order is kept: a pattern's place in this list is its index in the book's faults, usable,
    // units and depths, and the tests below look results up by it.
    std::vector<StepPattern> views;
    for (const Pattern& pattern : patterns) {
        views.push_back({pattern.name, pattern.text});
    }
    return readPatterns(views, capacity);
}

// Widens the codes to int, so that a whole expansion compares with the nested lists of plain
// numbers in the tables. Voices and units keep their order.
Voices voicesOf(const TrackExpansion& expansion)
{
    Voices voices;
    for (const std::vector<StepCode>& voice : expansion.voices) {
        voices.emplace_back(voice.begin(), voice.end());
    }
    return voices;
}

// Each token is followed by one blank, the last one too, so a token appended to the result stands
// apart and its offset is easy to work out: 1438 times "C4" is 1438 * 3 = 4314 bytes, and the next
// token begins at byte 4314.
std::string repeated(const std::string& token, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += token + " ";
    }
    return text;
}

// Builds the expected codes without the expander, so a long group is checked against something
// independent: four codes 360 times make the 1440 of a full track.
std::vector<int> repeatedCodes(const std::vector<int>& codes, int count)
{
    std::vector<int> all;
    for (int i = 0; i < count; ++i) {
        all.insert(all.end(), codes.begin(), codes.end());
    }
    return all;
}

// `count` notes joined into one chord.
std::string chordOf(const std::string& note, int count)
{
    // The first note stands outside the loop, so `count` notes get `count` - 1 plus signs and no
    // empty place at either end. A count below 1 still gives one note.
    std::string chord = note;
    for (int i = 1; i < count; ++i) {
        chord += "+" + note;
    }
    return chord;
}

// Held as int to mix with note numbers in a Voices list. R is the code 127, which is why n127 is
// refused as a note further down.
constexpr int H = STEP_HOLD;
constexpr int R = STEP_REST;

// --- tokens ---

struct ExpandCase {
    const char* name;
    std::string text;
    // One inner list per voice, one code per unit. {{}} is a single voice without units, which is
    // not the same as no voices at all.
    Voices voices;
    std::vector<Pattern> patterns = {};
};

// Every row gets a book of its own, so nothing carries over between rows. A row that fails to
// expand ends the helper through ASSERT_TRUE, and the rows after it are not run; a row with the
// wrong voices lets the others go on.
void expectExpansions(const std::vector<ExpandCase>& cases)
{
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatternBook book = bookOf(c.patterns);
        TrackExpansion expansion;
        ASSERT_TRUE(expandTrack(book, c.text, expansion)) << expansion.fault.message;
        EXPECT_EQ(voicesOf(expansion), c.voices);
    }
}

TEST(StepTokens, ReadOneCodePerUnit)
{
    // A name's number is 12 * (octave + 1) plus the semitone above C, then one up for a sharp or
    // one down for a flat. B#3 is 48 + 11 + 1 = 60, the same as C4, and Cb4 is 60 - 1 = 59: the
    // octave belongs to the letter, not to the pitch that results. F#9 is 120 + 6 = 126, the last
    // number before the rest code.
    expectExpansions({
        {"an empty text is one voice without a unit", "", {{}}},
        {"only blanks, bar lines and comments", "  | \n # C4 D4\n\t|", {{}}},
        {"hold and rest", "- .", {{H, R}}},
        {"A4 is note 69 and C4 note 60", "A4 C4", {{69, 60}}},
        {"sharps and flats, across the octave's edge", "F#3 Gb3 B#3 Cb4", {{54, 54, 60, 59}}},
        {"the lowest names", "C#-1 Db-1", {{1, 1}}},
        {"the highest names", "F#9 Gb9", {{126, 126}}},
        {"numbers at their edges", "n1 n126 n128 n254", {{1, 126, 128, 254}}},
        {"bar lines need no blanks", "C4|D4 -|.| E4", {{60, 62, H, R, 64}}},
        {"a comment runs to the end of its line only", "C4 # D4 | E4\nF4", {{60, 65}}},
        {"tabs, carriage returns and the other blanks separate", "C4\tD4\r\nE4\vF4\fG4", {{60, 62, 64, 65, 67}}},
    });
}

struct BadCase {
    std::string text;
    // Counted in bytes from 0 to the start of the token or parenthesis that is blamed, not to the
    // character within it that is wrong: C4x is refused at 0.
    std::size_t offset;
    std::string message;
    std::vector<Pattern> patterns = {};
};

// The message as reported: for an unknown pattern, with what was meant.
std::string messageOf(const PatternBook& book, const StepFault& fault)
{
    // An unknown pattern is reported by name only, because the advice depends on which names the
    // book holds. It is therefore put together here from the book, and any other fault brings its
    // finished message along.
    return fault.unknownPattern.empty() ? fault.message : unknownPatternAdvice(book, fault.unknownPattern);
}

// Compares the whole message, so a change of wording in the reader has to be made in these tables
// too. A text that is accepted by mistake ends the helper at ASSERT_FALSE, as its fault would have
// nothing to compare.
void expectFaults(const std::vector<BadCase>& cases)
{
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        PatternBook book = bookOf(c.patterns);
        TrackExpansion expansion;
        ASSERT_FALSE(expandTrack(book, c.text, expansion));
        EXPECT_EQ(expansion.fault.offset, c.offset);
        EXPECT_EQ(messageOf(book, expansion.fault), c.message);
    }
}

// Begins with the colon, because it follows directly on the quoted token.
const std::string Unknown =
    ": a unit is a note (C4, F#3, Gb5, n1 to n254), a chord (C4+E4+G4), - to hold or . to rest";
const std::string NamesEnd = " is out of range: names run from C#-1 to F#9; n128 to n254 write the notes above";

TEST(StepTokens, RefuseTheFirstBadTokenByNameAndOffset)
{
    // The range rows sit just outside the names: C-1 would be 0, Cb-1 would be -1, and G9 would be
    // 127, the rest code. The octave of eleven digits has to end as a range fault like the others,
    // not wrap round to some valid note. A token of 40 characters is quoted by its first 32 and
    // three dots, which keeps messages short.
    expectFaults({
        {"C4 Do4", 3, "unknown step token 'Do4'" + Unknown},
        {"C4x", 0, "unknown step token 'C4x'" + Unknown},
        {"F#3#", 0, "unknown step token 'F#3#'" + Unknown},
        {"n", 0, "unknown step token 'n'" + Unknown},
        {"n12a", 0, "unknown step token 'n12a'" + Unknown},
        {"C-1", 0, "note 'C-1'" + NamesEnd},
        {"Cb-1", 0, "note 'Cb-1'" + NamesEnd},
        {"G9", 0, "note 'G9'" + NamesEnd},
        {"C99999999999", 0, "note 'C99999999999'" + NamesEnd},
        {"n0", 0, "note 'n0' is out of range: numbers run from n1 to n254"},
        {"n255", 0, "note 'n255' is out of range: numbers run from n1 to n254"},
        {"n127", 0, "'n127' is the rest code, not a note: write . for a rest"},
        {"C4 " + std::string(40, 'x'), 3, "unknown step token '" + std::string(32, 'x') + "...'" + Unknown},
    });
}

// The slips of musicians used to other notations, each told what to write.
TEST(StepTokens, TeachWhatToWriteForTheUsualSlips)
{
    const std::string rest = " is not a rest here: write . for a unit without a new note, or - to let the note go on";
    // The advice is made from the token itself, so each row checks the proposed spelling as well.
    // In 'bb3' only the first b becomes a capital and the second stays a flat, giving 'Bb3'; 'H4'
    // keeps its octave and becomes 'B4'.
    expectFaults({
        {"c4", 0, "unknown step token 'c4': note names begin with a capital letter: write 'C4'"},
        {"- f#3", 2, "unknown step token 'f#3': note names begin with a capital letter: write 'F#3'"},
        {"bb3", 0, "unknown step token 'bb3': note names begin with a capital letter: write 'Bb3'"},
        {"H4", 0, "there is no note H: the B a semitone below C is written B here, so 'H4' is 'B4'"},
        {"C", 0, "note 'C' needs its octave, as in 'C4': octaves run from -1 to 9, and C4 is middle C"},
        {"F#", 0, "note 'F#' needs its octave, as in 'F#4': octaves run from -1 to 9, and C4 is middle C"},
        {"R", 0, "'R'" + rest},
        {"_", 0, "'_'" + rest},
        {"x", 0, "'x'" + rest},
        {"~", 0, "'~'" + rest},
        {"C\u266F4", 0, "unknown step token 'C\u266F4': write the sharp as # and the flat as b, as in 'C#4'"},
        {"B\u266D3", 0, "unknown step token 'B\u266D3': write the sharp as # and the flat as b, as in 'Bb3'"},
        {"C4-E4-G4", 0, "'C4-E4-G4' looks like a chord: join its notes with +, as in 'C4+E4+G4'; a - of its own holds"},
        {"C4 \u2013", 3, "unknown step token '\u2013': write a hold with the plain hyphen -"},
        {"60", 0, "unknown step token '60': a note by number begins with n: write 'n60'"},
        {"C4*4", 0, "unknown step token 'C4*4': to play tokens again, put them in a group and count it, as in ( C4 - )*4"},
    });
}

TEST(StepTokens, HoldAtMost1440Units)
{
    PatternBook none = bookOf({});
    TrackExpansion expansion;
    // 1439 holds and one note fill the track exactly. The note stands last, so finding 60 at the
    // back shows that the final unit was not dropped.
    ASSERT_TRUE(expandTrack(none, repeated("-", 1439) + "C4", expansion));
    ASSERT_EQ(expansion.voices.size(), 1u);
    EXPECT_EQ(expansion.voices[0].size(), 1440u);
    EXPECT_EQ(expansion.voices[0].back(), 60);

    // The bar line and the comment come after the 1440th unit and must not set off the refusal.
    // The line feed ends the comment, so D4 is read as a token, and its offset is the length of
    // all that precedes it.
    const std::string full = repeated("-", 1440) + "| # the bar line and comment take no unit\n";
    expectFaults({{full + "D4", full.size(), "more than 1440 units: a track holds at most 1440, and 'D4' would be unit 1441"}});
}

struct CapacityCase {
    const char* name;
    // The units a track may hold, and the words that say what sets them. These words go into the
    // messages directly after a number, hence their leading blank; the plain capacity has none.
    StepCapacity capacity;
};

// A track holds the units its song's time leaves, never more, and each
// refusal says how many that is and what sets it.
TEST(StepTokens, HoldTheUnitsOfTheirCapacityAndSayWhatSetsIt)
{
    // One row lies far above 1440 and one at a single unit, so neither a fixed cap nor a group
    // count checked against 1440 would pass.
    const CapacityCase cases[] = {
        {"the piece's unit", {1440, ""}},
        {"a slow tempo", {719, " at tempo 60"}},
        {"the fastest tempo", {3598, " at tempo 300 and swing 0.6"}},
        {"a single unit", {1, " at a tempo of the test's own"}},
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string units = std::to_string(c.capacity.units);
        const std::string beyond = std::to_string(c.capacity.units + 1);
        const std::string full = "( C4 )*" + units;
        // The pattern "full" reaches the capacity exactly and "over" goes one unit beyond it. For
        // a capacity of 1 they are ( C4 )*1 and ( C4 )*1 C4.
        const std::vector<Pattern> patterns = {{"full", full}, {"over", full + " C4"}};
        PatternBook book = bookOf(patterns, c.capacity);
        TrackExpansion expansion;
        ASSERT_TRUE(expandTrack(book, full, expansion)) << expansion.fault.message;
        EXPECT_EQ(expansion.voices[0].size(), c.capacity.units);
        ASSERT_TRUE(expandTrack(book, "@full", expansion)) << expansion.fault.message;
        EXPECT_EQ(expansion.voices[0].size(), c.capacity.units);

        // The same excess is tried three ways, and each has its own wording: a token after a full
        // track, a group count above the capacity, and a pattern that is too long. The last was
        // found when the book was built, so it is read from the book's faults at index 1, the
        // place of "over".
        EXPECT_FALSE(expandTrack(book, full + " D4", expansion));
        EXPECT_EQ(expansion.fault.message, "more than " + units + " units: a track holds at most " + units
                                               + c.capacity.setting + ", and 'D4' would be unit " + beyond);
        EXPECT_FALSE(expandTrack(book, "( C4 )*" + beyond, expansion));
        EXPECT_EQ(expansion.fault.message, "')*" + beyond + "' is more times than a track has units: a group plays at most "
                                               + units + " times" + c.capacity.setting);
        EXPECT_EQ(book.faults[1].message, "more than " + units + " units: a pattern holds at most " + units
                                              + ", as a track does" + c.capacity.setting + ", and 'C4' would be unit "
                                              + beyond);
    }
}

TEST(StepTokens, EveryCodeButTheEndReadsBackFromItsOwnToken)
{
    // Goes through every code below the end code, hold and rest included, so a code that stepToken
    // writes in a form readUnitToken refuses or reads differently shows up here.
    for (int code = 0; code < STEP_END; ++code) {
        SCOPED_TRACE(code);
        const std::string token = stepToken(static_cast<StepCode>(code));
        std::vector<StepCode> codes;
        std::string problem;
        ASSERT_TRUE(readUnitToken(token, codes, problem)) << token << ": " << problem;
        EXPECT_EQ(codes, std::vector<StepCode>{static_cast<StepCode>(code)}) << token;
    }
    // Fixes the spelling, which the round trip leaves open: 61 could as well be written C#4 and
    // still read back. 130 lies above the named notes and is written by number.
    EXPECT_EQ(stepToken(61), "Db4");
    EXPECT_EQ(stepToken(130), "n130");
}

// --- groups, patterns and chords ---

TEST(StepExpansion, GroupsPatternsAndChordsBecomeFlatVoices)
{
    // "beat" has 4 units, "bar" has 4 + 2 * 4 = 12, and "empty" has a bar line and a comment but
    // no units.
    const std::vector<Pattern> beat = {{"beat", "E2 - E2 E2"}, {"bar", "@beat | ( @beat )*2"}, {"empty", "| # none\n"}};
    // The widest chord of the whole track sets the number of voices, and every voice is as long as
    // the track. A narrower chord fills the first voices and the others get a rest, while a hold
    // or rest of its own goes to all of them. In "C4+E4 G4 - ." the second voice is therefore E4,
    // rest, hold, rest. The same holds for units before the widest chord: "n60+n64 @triad" gives
    // its third voice a rest and then 67.
    expectExpansions({
        {"a group plays its tokens N times", "( C4 - )*3", {{60, H, 60, H, 60, H}}},
        {"parentheses end the tokens beside them", "(C4 D4)*2 E4", {{60, 62, 60, 62, 64}}},
        {"a group of one time is its tokens", "( C4 )*1 .", {{60, R}}},
        {"groups nest", "( C4 ( D4 )*2 )*2", {{60, 62, 62, 60, 62, 62}}},
        {"a count may be written with leading zeros", "( C4 )*002", {{60, 60}}},
        {"bar lines and comments stand inside groups", "( C4 | # one\n D4 | )*2", {{60, 62, 60, 62}}},
        {"a count ends at a parenthesis", "( ( C4 )*2( D4 )*2 )*2", {{60, 60, 62, 62, 60, 60, 62, 62}}},
        {"an empty group is nothing, however often", "( | )*1440 C4", {{60}}},
        {"groups fill a track to its last unit", "( C4 - - - )*360", {repeatedCodes({60, H, H, H}, 360)}},
        {"a pattern is its tokens", "@beat .", {{40, H, 40, 40, R}}, beat},
        {"a pattern may use patterns, in groups too", "@bar", {{40, H, 40, 40, 40, H, 40, 40, 40, H, 40, 40}}, beat},
        {"a pattern in a group", "( @beat )*2", {{40, H, 40, 40, 40, H, 40, 40}}, beat},
        {"a pattern without units adds none", "( @empty )*1440 @empty C4", {{60}}, beat},
        {"the parentheses end a use's name", "(@beat)*1", {{40, H, 40, 40}}, beat},
        {"a chord is one voice a note", "C4+E4+G4 -", {{60, H}, {64, H}, {67, H}}},
        {"a single note is a chord of one, the other voices rest", "C4+E4 G4 - .", {{60, 67, H, R}, {64, R, H, R}}},
        {"voices follow the notes as written, not by pitch", "G4+C4 E4+D4", {{67, 64}, {60, 62}}},
        {"chords by number and in patterns", "n60+n64 @triad", {{60, 60}, {64, 64}, {R, 67}},
         {{"triad", "C4+E4+G4"}}},
        {"the widest chord gives the voices", "C4 D4+F4+A4+C5", {{60, 62}, {R, 65}, {R, 69}, {R, 72}}},
        {"sixteen notes, the most a chord joins", chordOf("C4", 16),
         std::vector<std::vector<int>>(16, std::vector<int>{60})},
    });
}

TEST(StepExpansion, SaysWhichPatternsATextUses)
{
    const std::vector<Pattern> patterns = {{"a", "C4"}, {"b", "@a @a"}};
    PatternBook book = bookOf(patterns);
    TrackExpansion expansion;
    // Uses are listed as they are written, not as they are played: @a in a group played twice
    // counts once, and the uses inside "b" are not among them. In this text @b stands at byte 3
    // and @a at byte 8.
    ASSERT_TRUE(expandTrack(book, "C4 @b ( @a )*2", expansion));
    ASSERT_EQ(expansion.uses.size(), 2u);
    EXPECT_EQ(expansion.uses[0].pattern, 1u);
    EXPECT_EQ(expansion.uses[0].offset, 3u);
    EXPECT_EQ(expansion.uses[1].pattern, 0u);
    EXPECT_EQ(expansion.uses[1].offset, 8u);
    // The uses inside a pattern are asked for by its index, and their offsets count from the start
    // of that pattern's text: in "@a @a" the second stands at 3.
    EXPECT_EQ(usesInPattern(book, 1).size(), 2u);
    EXPECT_EQ(usesInPattern(book, 1)[1].offset, 3u);
}

TEST(StepExpansion, RefusesBadGroupsAndUsesWhereTheyStand)
{
    const std::string example = "as in ( C4 D4 )*2";
    // An unknown name gets one of three answers: 'bet' is close to 'beat' and gets that as a
    // proposal, 'drums' is close to neither name and gets the list, and a book without patterns
    // explains how to write one.
    const std::vector<Pattern> beat = {{"beat", "E2 - E2 E2"}, {"fill", "E2 E2"}};
    // Sixteen open groups are allowed, so the next parenthesis, at byte 16, is the first one too
    // deep. That is reported ahead of the groups left open.
    const std::string deep(16, '(');
    // The blame falls on the place to mend. A group left open is reported at its opening
    // parenthesis, and a wrong count or an overfull group at the closing one: ( C4 D4 )*720 fills
    // 1440 units, so the group of one E4 is refused at byte 19, where it closes. The count of
    // twenty digits must give the same answer as 1441, without overflowing on the way.
    expectFaults({
        {"C4 ( D4", 3, "this ( is never closed: end the group with )*N, the times it plays, " + example},
        {"( C4 ( D4 )*2", 0, "this ( is never closed: end the group with )*N, the times it plays, " + example},
        {"C4 )*2", 3, "this ) closes no group: a group opens with ( and closes with )*N, " + example},
        {"( C4 )", 5, "a group closes with )*N, the times it plays, " + example},
        {"( C4 ) *2", 5, "write a group's count right after its parenthesis, without a space: )*N, " + example},
        {"( C4 )*", 5, "the count in ')*' is not a whole number: a group closes with )*N, " + example},
        {"( C4 )*2x", 5, "the count in ')*2x' is not a whole number: a group closes with )*N, " + example},
        {"( C4 )*-1", 5, "the count in ')*-1' is not a whole number: a group closes with )*N, " + example},
        {"( C4 )*0", 5, "')*0' would play the group no time at all: a group plays at least once; put # before tokens "
                        "to leave them out"},
        {"( C4 )*1441", 5, "')*1441' is more times than a track has units: a group plays at most 1440 times"},
        {"( C4 )*99999999999999999999", 5,
         "')*99999999999999999999' is more times than a track has units: a group plays at most 1440 times"},
        {"( C4 )*1440 C4", 12, "more than 1440 units: a track holds at most 1440, and 'C4' would be unit 1441"},
        {"( C4 D4 )*720 ( E4 )*1", 19,
         "more than 1440 units: a track holds at most 1440, and this group of 1 units played 1 times would end at "
         "unit 1441"},
        {deep + "(", 16, "groups stand at most 16 deep inside one another, and this ( would be the 17th"},
        {"C4 @bet", 3, "no pattern named 'bet': did you mean '@beat'?", beat},
        {"@drums", 0, "no pattern named 'drums': the [patterns] table names 'beat', 'fill'", beat},
        {"@beat", 0, "no pattern named 'beat': name a run of tokens in a [patterns] table, as in beat = \"E2 - E2 -\", "
                     "and use it as @beat"},
        {"C4 @ D4", 3, "'@' stands for a pattern's name: write @beat to play the pattern beat of the [patterns] table"},
        {"( C4 E4 G4 *2", 11,
         "'*2' stands apart from its group: close the group with )*2 right after its last token, " + example},
        {"C4 E4 *2", 6,
         "unknown step token '*2': to play tokens again, put them in a group and count it, as in ( C4 - )*4"},
        {"( C4 *x", 5, "unknown step token '*x': to play tokens again, put them in a group and count it, as in ( C4 - )*4"},
        {repeated("C4", 1438) + "@beat", 1438 * 3,
         "more than 1440 units: a track holds at most 1440, and '@beat', 4 units, would end at unit 1442", beat},
        {"C4+", 0, "chord 'C4+' has an empty place: join its notes with one + each, as in C4+E4+G4"},
        {"+C4", 0, "chord '+C4' has an empty place: join its notes with one + each, as in C4+E4+G4"},
        {"C4+-", 0, "chord 'C4+-' joins a hold: a chord joins notes; a - of its own holds or rests all its voices"},
        {"C4+H4", 0, "in chord 'C4+H4': there is no note H: the B a semitone below C is written B here, so 'H4' is 'B4'"},
        {chordOf("C4", 17), 0,
         "chord 'C4+C4+C4+C4+C4+C4+C4+C4+C4+C4+C4...' joins more than 16 notes, the most a chord holds"},
    });
}

struct PatternFaultCase {
    const char* name;
    std::vector<Pattern> patterns;
    std::size_t pattern; // the one with a fault of its own
    // Counted within the text of the faulty pattern, not within a track that uses it.
    std::size_t offset;
    std::string message;
};

// A fault inside a pattern is its own, wherever it is used; the patterns
// that use it have none of their own but cannot be used either.
TEST(StepExpansion, CheckEveryPatternOnItsOwn)
{
    // A circle is blamed on the use that closes it: reading a, b and c in turn, the @a in "c"
    // leads back, so "c" has the fault at offset 0 and the other two have no message. The lengths
    // are chosen to pass the cap by one: 1000 + 441 is 1441, and two uses of 720 units leave no
    // room for one more C4.
    const PatternFaultCase cases[] = {
        {"a bad token", {{"beat", "E2 - H2"}}, 0, 5,
         "there is no note H: the B a semitone below C is written B here, so 'H2' is 'B2'"},
        {"a use of a pattern that does not exist", {{"a", "C4"}, {"b", "@a @c"}}, 1, 3,
         "no pattern named 'c': did you mean '@a'?"},
        {"a pattern that uses itself", {{"loop", "C4 @loop"}}, 0, 3,
         "pattern 'loop' uses itself, which would never end: to play it again, repeat it where it is used, as in ( "
         "@loop )*2"},
        {"patterns that use each other", {{"a", "C4 @b"}, {"b", "D4 @c"}, {"c", "@a"}}, 2, 0,
         "pattern 'a' leads back to itself, @a -> @b -> @c -> @a, which would never end: a pattern cannot stand "
         "inside itself"},
        {"a pattern longer than a track", {{"long", "( C4 )*1000 ( D4 )*441"}}, 0, 17,
         "more than 1440 units: a pattern holds at most 1440, as a track does, and this group of 1 units played 441 "
         "times would end at unit 1441"},
        {"a use that makes a pattern too long", {{"half", "( C4 )*720"}, {"all", "@half @half C4"}}, 1, 12,
         "more than 1440 units: a pattern holds at most 1440, as a track does, and 'C4' would be unit 1441"},
        {"patterns of long names in a circle", {{std::string(40, 'a'), "@b"}, {"b", "@" + std::string(40, 'a')}}, 1, 0,
         "pattern '" + std::string(32, 'a') + "...' leads back to itself, @" + std::string(32, 'a') + "... -> @b -> @"
             + std::string(32, 'a') + "..., which would never end: a pattern cannot stand inside itself"},
    };
    for (const PatternFaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatternBook book = bookOf(c.patterns);
        // Goes over all patterns of the row, not just the faulty one, so a fault that is also
        // copied to a pattern using it would fail here.
        for (std::size_t p = 0; p < c.patterns.size(); ++p) {
            SCOPED_TRACE(c.patterns[p].name);
            if (p == c.pattern) {
                EXPECT_EQ(book.faults[p].offset, c.offset);
                EXPECT_EQ(messageOf(book, book.faults[p]), c.message);
            } else {
                EXPECT_EQ(book.faults[p].message, "");
            }
        }
        EXPECT_FALSE(book.usable[c.pattern]);
        // A track that uses it is refused, without a fault of its own.
        TrackExpansion expansion;
        // The refusal still gives the offset of the use, byte 3, but an empty message: the fault
        // has been told once, at the pattern. Code that reads a fault has to expect a refusal
        // without words.
        EXPECT_FALSE(expandTrack(book, "C4 @" + c.patterns[c.pattern].name, expansion));
        EXPECT_EQ(expansion.fault.message, "");
        EXPECT_EQ(expansion.fault.offset, 3u);
    }
}

// A circle through 50,000 patterns is told in one line that names the
// first few and counts the rest, not in half a megabyte of names.
TEST(StepExpansion, ACircleThroughThousandsOfPatternsIsToldByItsFirstFew)
{
    constexpr int Patterns = 50000;
    std::vector<Pattern> circle;
    for (int p = 0; p < Patterns; ++p) {
        // The remainder sends the last pattern back to p0. Read from p0 on, the circle closes in
        // p49999, so the fault is looked up at the last index.
        circle.push_back({"p" + std::to_string(p), "C4 @p" + std::to_string((p + 1) % Patterns)});
    }
    const PatternBook book = bookOf(circle);
    // Eight names are written out, and 50000 - 8 = 49992 are counted.
    EXPECT_EQ(book.faults[Patterns - 1].message,
              "pattern 'p0' leads back to itself, @p0 -> @p1 -> @p2 -> @p3 -> @p4 -> @p5 -> @p6 -> @p7 -> (49992 more "
              "patterns) -> @p0, which would never end: a pattern cannot stand inside itself");
}

TEST(StepExpansion, PatternsStandAtMost16Deep)
{
    // p0 uses p1 uses ... p16: seventeen levels.
    std::vector<Pattern> chain;
    // The innermost pattern, p16, has depth 1 and each one outside it has one more: p1 has 16, the
    // most allowed, and p0 would have 17.
    for (int level = 0; level <= 16; ++level) {
        chain.push_back({"p" + std::to_string(level), level == 16 ? "C4" : "@p" + std::to_string(level + 1)});
    }
    PatternBook deep = bookOf(chain);
    EXPECT_TRUE(deep.usable[1]) << "sixteen levels, p1 to p16, are allowed";
    EXPECT_EQ(deep.depths[1], 16u);
    EXPECT_FALSE(deep.usable[0]);
    EXPECT_EQ(deep.faults[0].message, "@p1 here would put more than 16 patterns inside one another, the most that "
                                      "may stand so");

    // The same chain read from its innermost end first, as a table in another order gives it.
    std::vector<Pattern> reversed(chain.rbegin(), chain.rend());
    // Reversed, p0 stands at index 16 and each pattern is listed ahead of the one that uses it.
    // The depth has to come out the same, so the limit cannot depend on the order of the table.
    PatternBook fromInside = bookOf(reversed);
    EXPECT_FALSE(fromInside.usable[16]);
    EXPECT_EQ(fromInside.faults[16].message, deep.faults[0].message);
}

// Patterns that double each other's use, without a unit or with one: the
// count of units is known without walking them all, and the cap holds.
TEST(StepExpansion, PatternsThatDoubleStayCheap)
{
    std::vector<Pattern> empty;
    std::vector<Pattern> doubling;
    for (int level = 0; level < 16; ++level) {
        // Each level uses the next one twice, and p15 is the innermost, so the levels stay within
        // the 16 allowed and only the unit count can refuse them.
        const std::string next = level == 15 ? "" : "@p" + std::to_string(level + 1) + " @p" + std::to_string(level + 1);
        empty.push_back({"p" + std::to_string(level), level == 15 ? "|" : next});
        doubling.push_back({"p" + std::to_string(level), level == 15 ? "C4" : next});
    }
    PatternBook none = bookOf(empty);
    TrackExpansion expansion;
    // Written out in full this would reach p15 32768 times for each of the 1440 rounds, more than
    // 47 million visits for no unit at all. It stays quick only if a pattern known to be empty is
    // not walked again.
    ASSERT_TRUE(expandTrack(none, "( @p0 )*1440", expansion));
    EXPECT_TRUE(expansion.voices[0].empty());

    PatternBook many = bookOf(doubling);
    // With one unit in p15, the count doubles outwards: p14 has 2, p5 has 1024 and p4 would have
    // 2048. p5 is thus the last that fits into 1440 units, and p4 is the first refused.
    EXPECT_TRUE(many.usable[5]);
    EXPECT_EQ(many.units[5], 1024u);
    EXPECT_FALSE(many.usable[4]) << "2048 units";
    EXPECT_NE(many.faults[4].message.find("would end at unit 2048"), std::string::npos) << many.faults[4].message;
}

} // namespace
