// What a song's text may hand the TOML reader: nothing that nests deeper
// than its bound, and no character beyond ASCII where the reader would ask
// whether it is a space (outside strings and comments, and at a backslash
// in a multi-line string), while strings, comments and quoted keys take any
// character. Run under the sanitizers, a character that reached the
// reader's faulty test would end the run.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reader/song_file.h"
#include "reader/toml_guard.h"
#include "support/report_lines.h"

namespace {

// Holds the guard to its rules from two sides: tomlTextIsSafe is asked directly for its verdict,
// and parseSong is run on whole texts so that the reported line, with its place and wording, can
// be compared in full. problemOf serves the second way: it expects the parse to fail and hands
// back the report's problem line, which begins with the name given here, song.toml. The first
// tests loop over tables of written cases; the last two build their texts by setting a character
// from utf8 between the two halves of a Place. The tests share nothing but constants, so they can
// run in any order.
std::string problemOf(const std::string& text)
{
    Song song;
    SongReport report;
    // Not fatal: if the parse succeeds, a failure is recorded here and the caller's comparison
    // still runs. The failure points at this line, so the callers' traces are what tell which case
    // it was.
    EXPECT_FALSE(parseSong(text, "song.toml", song, report));
    return wave_test::problemLine(report);
}

// A count of zero gives an empty string. The nesting cases depend on exact counts, since the
// column they expect is worked out from the length of the repeated text.
std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += text;
    }
    return all;
}

// Encodes by size: 7 bits in one byte, 11 in two, 16 in three, the rest in four. Nothing here
// checks for surrogates or values past U+10FFFF, so callers must leave them out, as those below
// do.
std::string utf8(std::uint32_t codePoint)
{
    std::string bytes;
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // The lead byte carries the bits above the lowest six and the next byte those six: U+00E9
        // gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // For U+3042 the three groups of bits are 3, 1 and 2, which give E3 81 82.
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // For U+1F3B5 the groups are 0, 0x1F, 0x0E and 0x35, which give F0 9F 8E B5.
        bytes += static_cast<char>(0xF0 | (codePoint >> 18));
        bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return bytes;
}

// Ends with a line break so that more lines can follow it. A key meant for the song itself must
// come before it, since whatever follows belongs to the render table.
const std::string Render = "[[render]]\nchannel = 3\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = \"C4 - - .\"\n";

// The problem is the whole expected line, as file:line:column: message. Columns count characters,
// not bytes: in a line that begins title = "Ω, the line break is at column 11 although Ω takes two
// bytes.
struct RefusalCase {
    const char* name;
    std::string text;
    std::string problem;
};

// Begins with a colon because the cases join it straight to the file, line and column. The 32 in
// the wording is the bound that the counts in the nesting cases are built around, so they change
// together.
const std::string TooDeep = ": nested more than 32 levels deep: each part of a dotted key and each list or table "
                            "within another is a level, and a song needs three ([[render]], its table, its keys)";

// Each rule of the guard shields one fault of the reader's version 3.3
// (toml_guard.h): a text that would reach the fault, which the guard keeps
// from the reader with its own refusal. A version of the reader without the
// fault can drop the rule and its case together.
struct RuleCase {
    // The rule and the fault are only printed in the trace when a case fails; the checks use the
    // text and the problem.
    const char* rule;
    const char* fault;
    std::string text;
    std::string problem;
};

// The guard is asked first on its own, because a failed parse alone would not show who refused the
// text. In the date case, "x = " takes columns 1 to 4, the date 5 to 14, the space 15 and the
// digit 16, so the letter is reported at column 17.
TEST(TomlGuard, EachRuleShieldsAFaultOfTheReader)
{
    const RuleCase cases[] = {
        {"1, nesting depth",
         "levels are read and freed recursively, lists and inline tables bounded at 256 and the parts of a key not at "
         "all: the stack runs out",
         "a" + repeated(".a", 140000) + " = 1\n", "song.toml:1:65" + TooDeep},
        {"2, a character beyond ASCII where the reader asks whether it is a space",
         "is_non_ascii_horizontal_whitespace reaches a point marked unreachable for U+00A1 to U+0499, U+2C5E to "
         "U+2FFF, U+3001 to U+3057 and U+FB26 to U+FEFE",
         "x = 1 \u00E9\n",
         "song.toml:1:7: '\u00E9' (U+00E9) stands after a value, outside any string: a remark goes in a comment, "
         "after #"},
        {"3, the date path",
         "after a date, a space and a digit the reader takes the next character whatever it is, and asks whether it "
         "is a space",
         "x = 1979-05-27 0\u00E9\n",
         "song.toml:1:17: '\u00E9' (U+00E9) stands after a value, outside any string: a remark goes in a comment, "
         "after #"},
        {"4, the character after a backslash in a multi-line basic string",
         "the reader asks whether it is a space", "t = \"\"\"\\\u00E9\"\"\"\n",
         "song.toml:1:8: '\\\u00E9' is no escape: a backslash in a string begins one of \\b \\t \\n \\f \\r \\\" \\\\ "
         "\\uXXXX \\UXXXXXXXX; write \\\\ for a backslash itself"},
        {"4, the characters after a backslash that ends a line in a multi-line basic string",
         "the reader asks of each whether it is a space, up to the first that is not", "t = \"\"\"\\\n \u00E9\"\"\"\n",
         "song.toml:2:2: after a backslash that ends a line, the string must go on with a character of ASCII: write "
         "'\u00E9' (U+00E9) as its escape \\u00E9"},
    };
    for (const RuleCase& c : cases) {
        // The first piece is made a std::string because two character pointers cannot be joined
        // with +.
        SCOPED_TRACE(std::string("rule ") + c.rule + ", shielding: " + c.fault);
        TomlHazard hazard;
        EXPECT_FALSE(tomlTextIsSafe(c.text, hazard)) << "the guard, not the reader, refuses it";
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

// Not a rule of the guard but the reader's set-up (toml_front.h): a table
// header that opens on a character no key can begin with fails an internal
// check of the reader's version 3.3, which would abort the program, or with
// NDEBUG be an assumption broken. With the checks off, the reader reports it.
TEST(TomlGuard, LeavesToTheReaderAHeaderItsInternalCheckWouldAbortOn)
{
    // Ends in the reader's own wording, to which each case adds the character the reader met, so a
    // reader that words this differently needs new text here.
    const std::string expected = "not valid TOML: Error while parsing key: expected bare key starting character or "
                                 "string delimiter, saw ";
    const RefusalCase cases[] = {
        {"an equals sign", "[=\n", "song.toml:1:2: " + expected + "'='"},
        {"a third bracket", "[[[a]]]\n", "song.toml:1:3: " + expected + "'['"},
        {"a line break", "[\n", "song.toml:1:2: " + expected + "'\\n'"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TomlHazard hazard;
        // The guard must let the header through; only then does the problem compared next come
        // from further on.
        EXPECT_TRUE(tomlTextIsSafe(c.text, hazard)) << hazard.message;
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

// The place expected is that of level 33. Parts of a key, lists and inline tables add up, but the
// first key part inside an inline table shares the level of its brace. In a plain dotted key, part
// n stands at column 2n - 1, so part 33 is at 65. For lists, the key is level 1, so the 32nd
// bracket, at column 4 + 32 = 36, is one too many.
TEST(TomlGuard, RefusesWhatWouldNestTooDeepAtTheLevelBeyondTheBound)
{
    const RefusalCase cases[] = {
        {"a dotted key", "a" + repeated(".a", 140000) + " = 1\n", "song.toml:1:65" + TooDeep},
        {"quoted parts of a dotted key", "\"a\"" + repeated(" . 'a'", 40) + " = 1\n", "song.toml:1:193" + TooDeep},
        {"a table header", "[" + repeated("a.", 140000) + "a]\n", "song.toml:1:66" + TooDeep},
        {"a header of a list of tables, itself a level", "[[" + repeated("a.", 31) + "a]]\n",
         "song.toml:1:65" + TooDeep},
        {"a key below a header of 32 parts", "[a" + repeated(".a", 31) + "]\nb = 1\n", "song.toml:2:1" + TooDeep},
        {"lists within lists", "a = " + repeated("[", 256) + repeated("]", 256) + "\n", "song.toml:1:36" + TooDeep},
        {"lists over lines", "a = [\n" + repeated("[ # a list\n", 40), "song.toml:32:1" + TooDeep},
        {"inline tables within inline tables", "a = " + repeated("{b=", 255) + "1" + repeated("}", 255) + "\n",
         "song.toml:1:98" + TooDeep},
        {"dotted keys within an inline table", "a = {b" + repeated(".b", 40) + " = 1}\n", "song.toml:1:68" + TooDeep},
        {"tables in lists in a render", "render = [" + repeated("[{a = ", 20) + "\n", "song.toml:1:101" + TooDeep},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

// The counterpart of the test above: each text reaches exactly 32 levels. The last mixes the
// kinds: 16 header parts, 8 key parts, then 4 lists each holding a table, so 16 + 8 + 8 = 32.
TEST(TomlGuard, TakesEveryKindOfLevelUpToTheBound)
{
    const std::string texts[] = {
        "a" + repeated(".a", 31) + " = 1\n",
        "[a" + repeated(".a", 31) + "]\n",
        "[[a" + repeated(".a", 30) + "]]\n",
        "a = " + repeated("[", 31) + repeated("]", 31) + "\n",
        "a = " + repeated("{b=", 31) + "1" + repeated("}", 31) + "\n",
        "[a" + repeated(".a", 15) + "]\nb" + repeated(".b", 7) + " = " + repeated("[{c=", 4) + "1"
            + repeated("}]", 4) + "\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        TomlHazard hazard;
        EXPECT_TRUE(tomlTextIsSafe(text, hazard)) << hazard.message;
        // The unknown key is reported where its name begins, past the brackets of a header: column
        // 1 for a plain key, 2 after [ and 3 after [[. Being refused for its name shows that the
        // text got through both guard and reader.
        const std::size_t column = 1 + text.find_first_not_of('[');
        EXPECT_EQ(problemOf(text), "song.toml:1:" + std::to_string(column)
                                       + ": unknown key 'a': a song has a title, a tempo, a swing, a [patterns] table and [[render]] tables");
    }
}

TEST(TomlGuard, RefusesACharacterBeyondAsciiWhereTomlTakesNone)
{
    // Stops before the suggestion, which each case adds in quotes. The place is that of the first
    // character refused, but the suggestion quotes the whole word or dotted part: Tempö is
    // reported at column 5 and suggested as "Tempö".
    const std::string key = " cannot stand in a bare key, which takes only A-Z, a-z, 0-9, - and _: put the key in "
                            "quotes, as in ";
    const std::string after = " stands after a value, outside any string: a remark goes in a comment, after #";
    // What the character is and where it stands choose the message. Typographic quotes, other
    // spaces and invisible characters have their own, and the rest go by place: in a key, after a
    // value or at its start. The long word shows the cut at 64 bytes: あ takes 3 bytes, so 21 of
    // them make 63 and a 22nd would be split.
    const RefusalCase cases[] = {
        {"a key", "é = 1\n", "song.toml:1:1: 'é' (U+00E9)" + key + "\"é\""},
        {"a Greek key", "Ω = 1\n", "song.toml:1:1: 'Ω' (U+03A9)" + key + "\"Ω\""},
        {"a letter within a key", "Tempö = 1\n", "song.toml:1:5: 'ö' (U+00F6)" + key + "\"Tempö\""},
        {"a part of a dotted key", "a.é = 1\n", "song.toml:1:3: 'é' (U+00E9)" + key + "\"é\""},
        {"after a quoted key", "\"a\"é = 1\n", "song.toml:1:4: 'é' (U+00E9)" + key + "\"é\""},
        {"a table header", "[é]\n", "song.toml:1:2: 'é' (U+00E9)" + key + "\"é\""},
        {"a header of a list of tables", "[[レンダー]]\n", "song.toml:1:3: 'レ' (U+30EC)" + key + "\"レンダー\""},
        {"after a value", "x = 1 ü\n", "song.toml:1:7: 'ü' (U+00FC)" + after},
        {"ideographic punctuation after a value", "x = 1 、\n", "song.toml:1:7: '、' (U+3001)" + after},
        {"within a number", "mix = 0.5ü\n", "song.toml:1:10: 'ü' (U+00FC)" + after},
        {"past quotes within a number", "a = 1\"é\"\n", "song.toml:1:7: 'é' (U+00E9)" + after},
        {"after a table header", "[a] é\n", "song.toml:1:5: 'é' (U+00E9)" + after},
        {"after a value in a list", "a = [1, 2 é]\n", "song.toml:1:11: 'é' (U+00E9)" + after},
        {"after a value in an inline table", "a = {b = 1 é}\n", "song.toml:1:12: 'é' (U+00E9)" + after},
        {"as a value", "title = Ünïcödé\n",
         "song.toml:1:9: 'Ü' (U+00DC) cannot begin a value: text is written in quotes, as in \"Ünïcödé\""},
        {"a long word, shown in whole characters up to 64 bytes", repeated("あ", 40) + " = 1\n",
         "song.toml:1:1: 'あ' (U+3042)" + key + "\"" + repeated("あ", 21) + "\""},
        {"as a value in a list", "a = [\n  é\n]\n",
         "song.toml:2:3: 'é' (U+00E9) cannot begin a value: text is written in quotes, as in \"é\""},
        {"typographic quotes", "steps = “C4 - E4”\n",
         "song.toml:1:9: a string stands between straight quotes, \" or ', not typographic ones such as “: write "
         "title = \"My piece\", and turn off the editor's smart quotes"},
        {"a no-break space", "mix =\u00A00.5\n",
         "song.toml:1:6: '\u00A0' (U+00A0) is a space of another kind: write a plain space"},
        {"an ideographic space", "mix\u3000= 0.5\n",
         "song.toml:1:4: '\u3000' (U+3000) is a space of another kind: write a plain space"},
        {"a zero-width space", "mix\u200B = 0.5\n", "song.toml:1:4: an invisible character, U+200B, stands here: delete it"},
        {"a byte-order mark past the start", "\xEF\xBB\xBFtitle = \"a\"\n\xEF\xBB\xBF[[render]]\n",
         "song.toml:2:1: an invisible character, U+FEFF, stands here: delete it"},
        {"a control character beyond ASCII", "a = 1 \u0085\n",
         "song.toml:1:7: an invisible character, U+0085, stands here: delete it"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

TEST(TomlGuard, RefusesWhatFollowsABackslashInAMultiLineStringWhereTheReaderCannotTakeIt)
{
    const RefusalCase cases[] = {
        {"a backslash before a letter", "title = \"\"\"Ballade \\Über\"\"\"\n",
         "song.toml:1:20: '\\Ü' is no escape: a backslash in a string begins one of \\b \\t \\n \\f \\r \\\" \\\\ "
         "\\uXXXX \\UXXXXXXXX; write \\\\ for a backslash itself"},
        {"a letter after the blanks after a backslash", "title = \"\"\"Ballade \\  Über\n\"\"\"\n",
         "song.toml:1:23: 'Ü' (U+00DC) follows a backslash that ends a line: only blanks may stand after it on its "
         "line"},
        {"the first letter after a backslash that ends a line", "title = \"\"\"Ballade \\\n  Über\"\"\"\n",
         "song.toml:2:3: after a backslash that ends a line, the string must go on with a character of ASCII: write "
         "'Ü' (U+00DC) as its escape \\u00DC"},
        {"the first letter past blank lines", "title = \"\"\"Ballade \\\r\n\r\n\t\n🎵\"\"\"\n",
         "song.toml:4:1: after a backslash that ends a line, the string must go on with a character of ASCII: write "
         "'🎵' (U+1F3B5) as its escape \\U0001F3B5"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
}

// Strings, comments and quoted keys take any character, and a song's title
// and steps may hold what they like; the reader and the song check the rest.
TEST(TomlGuard, LeavesStringsCommentsAndQuotedKeysToTheReader)
{
    const RefusalCase refused[] = {
        {"a quoted key", "\"Tempö\" = 1\n" + Render,
         "song.toml:1:1: unknown key 'Tempö': a song has a title, a tempo, a swing, a [patterns] table and [[render]] tables"},
        {"a literal quoted key in a header", "['é']\n",
         "song.toml:1:2: unknown key 'é': a song has a title, a tempo, a swing, a [patterns] table and [[render]] tables"},
        {"a letter after an escape in a string on one line", "title = \"\\Ü\"\n",
         "song.toml:1:11: not valid TOML: Error while parsing string: unknown escape sequence '\\Ü'"},
        {"a sharp sign in the steps", "[[render]]\nchannel = 3\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = \"C♯4\"\n",
         "song.toml:6:10: unknown step token 'C♯4': write the sharp as # and the flat as b, as in 'C#4'"},
        {"a string the reader finds unterminated is left to it", "title = \"Ω\nΩ = 1\n",
         "song.toml:1:11: a string in one pair of quotes ends on its own line: write title over several lines between "
         "three quotes, title = \"\"\" on the first line and \"\"\" after the last"},
    };
    for (const RefusalCase& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(problemOf(c.text), c.problem);
    }
    // Each text has a feature that could mislead a scan: a backslash before a line break in a
    // literal string, where it means nothing special; an escaped backslash right before a letter,
    // which must be used up as a pair; two quotes in a row, which do not close a multi-line
    // string; and a byte-order mark at the very start.
    const std::string taken[] = {
        "title = \"Ünïcödé ♪ 「曲」 \\u00DC\"\n" + Render,
        "title = 'Ω → ∞'\n" + Render,
        "title = \"\"\"\nÜber\n  alles\"\"\"\n" + Render,
        "title = '''Ballade \\\nÜber'''\n" + Render,
        "title = \"\"\"Ballade \\\n  \\u00DCber\"\"\"\n" + Render,
        "title = \"\"\"\\\\Über \"\"Ü\"\" \"\"\"\"\"\n" + Render,
        "# Komponist: Dvořák, 「新世界より」\n" + Render + "# ende ü\n",
        "\xEF\xBB\xBFtitle = \"a\"\n" + Render,
        Render + "steps_comment = 1 # ü\n",
    };
    for (const std::string& text : taken) {
        SCOPED_TRACE(text);
        TomlHazard hazard;
        // Only the guard is asked, so these cases say nothing about whether parseSong takes the
        // text.
        EXPECT_TRUE(tomlTextIsSafe(text, hazard)) << hazard.message;
    }
}

// Each place where the reader asks whether the character there is a space:
// the text before the character and after it, and where the refusal points.
struct Place {
    // With U+00E9, the place {"x = 1 ", "\n", 0} makes the text x = 1 é and expects the refusal at
    // offset 6, the length of the first half. The first halves are plain ASCII, so their size
    // counts bytes and characters alike.
    const char* before;
    const char* after;
    int refusedAt; // relative to the character
};

// The one place with -1 is the character right after a backslash, where the refusal points at the
// backslash: the first half is 8 long and the offset expected is 7. Once a blank or a line break
// comes between, it points at the character itself.
const Place ReaderAsks[] = {
    {"", " = 1\n", 0},
    {"x = 1 ", "\n", 0},
    {"x = 1", "\n", 0},
    {"x = true", "\n", 0},
    {"[", "]\n", 0},
    {"[[a.", "]]\n", 0},
    {"x = ", "\n", 0},
    {"x = [1, ", "]\n", 0},
    {"x = {y = 1 ", "}\n", 0},
    {"x.", " = 1\n", 0},
    {"\"x\"", " = 1\n", 0},
    // After a date, a space and a digit, the reader reads on past the next
    // character, whatever it is.
    {"x = 1979-05-27 0,", "\n", 0},
    {"x = [1_979-05-27 0\n", "]\n", 0},
    {"t = \"\"\"\\", "\"\"\"\n", -1},
    {"t = \"\"\"\\ ", "\n\"\"\"\n", 0},
    {"t = \"\"\"\\\n ", "\"\"\"\n", 0},
};

// Inside strings and comments the reader asks no such thing.
const Place ReaderTakes[] = {
    {"t = \"", "\"\n", 0},
    {"t = '", "'\n", 0},
    {"t = \"\"\"", "\"\"\"\n", 0},
    {"t = '''\\\n", "'''\n", 0},
    {"t = \"\\\\", "\"\n", 0},
    {"\"", "\" = 1\n", 0},
    {"# ", "\n", 0},
    {"x = 1979-05-27 07:32:00 # ", "\n", 0},
};

// Gives 63,364 code points: the 65,408 from U+0080 to U+FFFF, less 2,048 surrogates, plus four
// beyond the basic plane.
std::vector<std::uint32_t> everyCodePointOfTheBasicPlaneBeyondAscii()
{
    std::vector<std::uint32_t> codePoints;
    for (std::uint32_t c = 0x80; c <= 0xFFFF; ++c) {
        // Surrogates are no characters in their own right and have no valid UTF-8 form, so a text
        // holding one would test bad encoding instead of the guard's rules.
        if (c < 0xD800 || c > 0xDFFF) {
            codePoints.push_back(c);
        }
    }
    // Samples for the four-byte form: the first and the last code point beyond the basic plane,
    // and two between.
    for (const std::uint32_t c : {0x10000u, 0x1F3B5u, 0xE0001u, 0x10FFFFu}) {
        codePoints.push_back(c);
    }
    return codePoints;
}

// Goes through about a million texts, so the checks are fatal: the first failure ends the test
// instead of printing one for each character and place.
TEST(TomlGuard, RefusesEveryCharacterBeyondAsciiWhereTheReaderWouldAskIfItIsASpace)
{
    for (const std::uint32_t c : everyCodePointOfTheBasicPlaneBeyondAscii()) {
        const std::string character = utf8(c);
        for (const Place& place : ReaderAsks) {
            // An empty first half puts the character at the very start of the text; in the other
            // places a byte-order mark must be refused like the rest.
            if (c == 0xFEFF && *place.before == '\0') {
                continue; // a byte-order mark at the start, which the reader skips
            }
            const std::string text = place.before + character + place.after;
            TomlHazard hazard;
            ASSERT_FALSE(tomlTextIsSafe(text, hazard)) << text;
            // The sum is unsigned, so -1 wraps to the largest value and adding it still takes one
            // away: 8 becomes 7.
            ASSERT_EQ(hazard.offset, std::string(place.before).size() + place.refusedAt) << text;
            ASSERT_FALSE(hazard.message.empty());
        }
        for (const Place& place : ReaderTakes) {
            const std::string text = place.before + character + place.after;
            TomlHazard hazard;
            ASSERT_TRUE(tomlTextIsSafe(text, hazard)) << text << ": " << hazard.message;
        }
    }
}

// The characters for which the reader's test for a space is undefined in
// this version, read by the reader itself wherever it takes them: under the
// sanitizers, any that reached the test would end the run.
TEST(TomlGuard, TheReaderTakesTheCharactersItsSpaceTestFailsOnInStringsAndComments)
{
    // Both ends of a range are included. These are the ranges named in the case for rule 2 above,
    // so the two lists must be kept in step. They hold no surrogates and stop short of the
    // byte-order mark, U+FEFF.
    const std::uint32_t ranges[][2] = {{0x00A1, 0x0499}, {0x2C5E, 0x2FFF}, {0x3001, 0x3057}, {0xFB26, 0xFEFE}};
    for (const auto& range : ranges) {
        for (std::uint32_t c = range[0]; c <= range[1]; ++c) {
            const std::string character = utf8(c);
            for (const Place& place : ReaderTakes) {
                // Made anew for each text, so a problem from an earlier one cannot be read as this
                // one's.
                Song song;
                SongReport report;
                // The result is left aside because these texts are no proper songs: a key such as
                // t is unknown to a song, and being refused for that is fine here.
                parseSong(place.before + character + place.after, "song.toml", song, report);
                // Looks only for the words that mark the reader's own syntax errors. The guard's
                // refusals do not carry them, so this test leans on the one above, which shows
                // that the guard lets the same places through to the reader.
                ASSERT_EQ(wave_test::problemLine(report).find("not valid TOML"), std::string::npos) << wave_test::problemLine(report);
            }
        }
    }
}

} // namespace
