// Text from a song or a name shown in a message: every control character
// escaped, everything else as written; and the line a diagnostic makes.

#include <gtest/gtest.h>

#include <string>

#include "reader/source_text.h"

namespace {

// Runs rows of input through printableText and locatedLine and compares the exact strings that
// come back. Each row's name goes into SCOPED_TRACE, and the checks are EXPECT, so one wrong row
// is named and does not hide those after it. The last row of the second table joins the two
// subjects: a file name with control bytes has to leave locatedLine already escaped.
struct PrintableCase {
    const char* name;
    std::string text;
    std::string shown;
};

TEST(PrintableText, EscapesEveryControlCharacterAndKeepsTheRest)
{
    // The lone 0x9B is written as two adjacent literals because a hex escape takes every hex digit
    // after it and would swallow the 2. The NUL row gives its length, 3, since a string built from
    // the bare literal would end at the zero byte.
    const PrintableCase cases[] = {
        {"plain text", "song.toml", "song.toml"},
        {"a line feed and a carriage return", "a\nb\r", "a\\x0Ab\\x0D"},
        {"an escape sequence", "\x1B[2J", "\\x1B[2J"},
        {"DEL", "tr\x7F", "tr\\x7F"},
        {"the C1 controls as UTF-8 writes them", "a\u0085b\u009B2J", "a\\xC2\\x85b\\xC2\\x9B2J"},
        {"letters beyond ASCII, U+00A0 and past", "Dvo\u0159\u00E1k\u00A0\u00FF", "Dvo\u0159\u00E1k\u00A0\u00FF"},
        {"bytes of no UTF-8 character, as a name in another encoding has them", "caf\xE9 \xC2",
         "caf\\xE9 \\xC2"},
        {"a lone byte that an eight-bit terminal takes for a control", "a\x9B" "2J", "a\\x9B2J"},
        {"a NUL byte", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const PrintableCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printableText(c.text), c.shown);
    }
}

struct LocatedCase {
    const char* name;
    Diagnostic diagnostic;
    std::string line;
};

TEST(LocatedLine, NamesTheFileAndThePlaceBeforeTheMessage)
{
    const LocatedCase cases[] = {
        {"a fault", {"song.toml", 3, 7, "unknown key 'tempi'", Severity::Error}, "song.toml:3:7: unknown key 'tempi'"},
        {"a warning, whose message says so itself",
         {"song.toml", 12, 9, "warning: the steps of this render hold no unit", Severity::Warning},
         "song.toml:12:9: warning: the steps of this render hold no unit"},
        {"a fault without a place", {"big.toml", 0, 0, "cannot read the song", Severity::Error},
         "big.toml: cannot read the song"},
        {"a name that would break the line", {"a\nb\x1B.toml", 1, 1, "m", Severity::Error}, "a\\x0Ab\\x1B.toml:1:1: m"},
    };
    for (const LocatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(locatedLine(c.diagnostic), c.line);
    }
}

} // namespace
