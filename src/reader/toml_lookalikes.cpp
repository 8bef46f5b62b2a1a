/*
 * Decodes the UTF-8 character at a byte offset, looks its code point up in a sorted table of
 * ranges, and words the result for a message. The two functions that build text from a position
 * both go through the decoder and then the table, so a new range changes their output without
 * further code. The table is constant and nothing else is kept between calls, so they may come in
 * any order. Offsets must lie inside the text, on the first byte of a character.
 */
#include "reader/toml_lookalikes.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "reader/source_text.h"

namespace {

// Both ends are inclusive, so a single character has first equal to last.
struct LookalikeRange {
    std::uint32_t first;
    std::uint32_t last;
    Lookalike kind;
};

// In order, none overlapping.
constexpr LookalikeRange Lookalikes[] = {
    {0x0080, 0x009F, Lookalike::Invisible}, // C1 control characters
    {0x00A0, 0x00A0, Lookalike::Space},     // no-break space
    {0x00AB, 0x00AB, Lookalike::Quote},
    {0x00AD, 0x00AD, Lookalike::Invisible}, // soft hyphen
    {0x00BB, 0x00BB, Lookalike::Quote},
    {0x034F, 0x034F, Lookalike::Invisible},
    {0x061C, 0x061C, Lookalike::Invisible},
    {0x115F, 0x1160, Lookalike::Invisible},
    {0x1680, 0x1680, Lookalike::Space},
    {0x17B4, 0x17B5, Lookalike::Invisible},
    {0x180B, 0x180F, Lookalike::Invisible},
    {0x2000, 0x200A, Lookalike::Space},
    {0x200B, 0x200F, Lookalike::Invisible}, // zero-width characters, direction marks
    {0x2018, 0x201F, Lookalike::Quote},
    {0x2028, 0x202E, Lookalike::Invisible}, // line and paragraph separators, embeddings
    {0x202F, 0x202F, Lookalike::Space},
    {0x2032, 0x2033, Lookalike::Quote},     // primes
    {0x2039, 0x203A, Lookalike::Quote},
    {0x205F, 0x205F, Lookalike::Space},
    {0x2060, 0x206F, Lookalike::Invisible},
    {0x3000, 0x3000, Lookalike::Space},
    {0x301D, 0x301F, Lookalike::Quote},
    {0x3164, 0x3164, Lookalike::Invisible},
    {0xFE00, 0xFE0F, Lookalike::Invisible}, // variation selectors
    {0xFEFF, 0xFEFF, Lookalike::Invisible}, // a byte-order mark within the text
    {0xFF02, 0xFF02, Lookalike::Quote},
    {0xFF07, 0xFF07, Lookalike::Quote},
    {0xFFA0, 0xFFA0, Lookalike::Invisible},
    {0xFFF0, 0xFFFB, Lookalike::Invisible},
    {0x1BCA0, 0x1BCA3, Lookalike::Invisible},
    {0x1D173, 0x1D17A, Lookalike::Invisible},
    {0xE0000, 0xE0FFF, Lookalike::Invisible}, // tags, variation selectors
};

} // namespace

std::uint32_t codePointAt(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i])); };
    const std::uint32_t lead = byte(0);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // The lead byte alone decides the length, which stays the full 2 to 4 even if the text ends
    // sooner.
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3 A9,
    // 0xC3 gives 3, and 3 << 6 | 0x29 is 0xE9.
    std::uint32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
        value = (value << 6) | (byte(i) & 0x3F);
    }
    return value;
}

Lookalike lookalikeOf(std::uint32_t codePoint)
{
    // The first range that ends at or after the code point is the only one that can hold it, which
    // relies on the table's order. U+00A5 stops at 0x00AB, which begins beyond it, so the answer
    // is None.
    const auto range = std::find_if(std::begin(Lookalikes), std::end(Lookalikes),
                                    [&](const LookalikeRange& r) { return codePoint <= r.last; });
    return range != std::end(Lookalikes) && codePoint >= range->first ? range->kind : Lookalike::None;
}

std::string codePointName(std::uint32_t codePoint)
{
    // Room for "U+", up to eight hex digits and the terminator. Four digits are a minimum: 0x1D173
    // prints five.
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

std::string shownCharacter(std::string_view text, std::size_t at)
{
    std::size_t length = 0;
    const std::uint32_t codePoint = codePointAt(text, at, length);
    if (lookalikeOf(codePoint) == Lookalike::Invisible) {
        return codePointName(codePoint);
    }
    // substr clamps a length that runs past the end of the text.
    return "'" + printableText(text.substr(at, length)) + "' (" + codePointName(codePoint) + ")";
}

std::string lookalikeMessage(std::string_view text, std::size_t at)
{
    std::size_t length = 0;
    const std::uint32_t codePoint = codePointAt(text, at, length);
    switch (lookalikeOf(codePoint)) {
    case Lookalike::Quote:
        return "a string stands between straight quotes, \" or ', not typographic ones such as "
               + std::string(text.substr(at, length)) + ": write title = \"My piece\", and turn off the editor's "
                                                         "smart quotes";
    case Lookalike::Space:
        return shownCharacter(text, at) + " is a space of another kind: write a plain space";
    case Lookalike::Invisible:
        return "an invisible character, " + codePointName(codePoint) + ", stands here: delete it";
    case Lookalike::None:
        break;
    }
    // Only None gets here, so an empty result means there is no advice to give.
    return {};
}
