// The WAV header, byte for byte: the plain 44 bytes every front end has
// written so far, and the title's LIST chunk before the data when a song
// has one, padded to an even size.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/wav_file.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes text(const std::string& characters)
{
    return {characters.begin(), characters.end()};
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// 16-bit stereo at 22,050 frames per second: 88,200 bytes a second, 4 a frame.
const Bytes Format = joined({text("fmt "), {16, 0, 0, 0, 1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0}});

struct HeaderCase {
    const char* name;
    std::int32_t frames;
    std::string title;
    Bytes header;
};

TEST(WavHeader, IsThePlainFormatAndTheTitleWhenThereIsOne)
{
    const HeaderCase cases[] = {
        {"no frames, no title", 0, "", joined({text("RIFF"), {36, 0, 0, 0}, text("WAVE"), Format, text("data"), {0, 0, 0, 0}})},
        {"the whole block", 3969000, "",
         joined({text("RIFF"), {0xC4, 0x3F, 0xF2, 0x00}, text("WAVE"), Format, text("data"), {0xA0, 0x3F, 0xF2, 0x00}})},
        {"a title whose NUL makes an even size", 3, "Odd",
         joined({text("RIFF"), {36 + 24 + 12, 0, 0, 0}, text("WAVE"), Format, text("LIST"), {16, 0, 0, 0}, text("INFO"),
                 text("INAM"), {4, 0, 0, 0}, text("Odd"), {0}, text("data"), {12, 0, 0, 0}})},
        {"a title padded to an even size", 3, "Even",
         joined({text("RIFF"), {36 + 26 + 12, 0, 0, 0}, text("WAVE"), Format, text("LIST"), {18, 0, 0, 0}, text("INFO"),
                 text("INAM"), {5, 0, 0, 0}, text("Even"), {0, 0}, text("data"), {12, 0, 0, 0}})},
        {"a title ends at a NUL", 0, std::string("Ab\0cd", 5),
         joined({text("RIFF"), {36 + 24, 0, 0, 0}, text("WAVE"), Format, text("LIST"), {16, 0, 0, 0}, text("INFO"),
                 text("INAM"), {3, 0, 0, 0}, text("Ab"), {0, 0}, text("data"), {0, 0, 0, 0}})},
        {"a title that is only a NUL is none", 0, std::string("\0x", 2),
         joined({text("RIFF"), {36, 0, 0, 0}, text("WAVE"), Format, text("data"), {0, 0, 0, 0}})},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wavHeader(c.frames, c.title), c.header);
    }
    EXPECT_EQ(wavHeader(3969000), cases[1].header) << "without a title, the header of before";
}

} // namespace
