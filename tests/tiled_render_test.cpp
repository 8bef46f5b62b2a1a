// The render in time order: tile after tile, the words of the frames done so
// far are final, and the whole block is the piece's, to the bit.

#include <gtest/gtest.h>

#include <cstdint>

#include "song/song_render.h"
#include "support/golden_digests.h"
#include "support/sha256.h"
#include "synth/random_source.h"

namespace {

TEST(TiledRender, TilesGrowToTheWholeBlockAndGiveThePiecesWords)
{
    randomState = 1;
    testing::internal::CaptureStdout();
    beginRender(nullptr);
    const std::string lines = testing::internal::GetCapturedStdout();
    EXPECT_EQ(renderedFrames(), 0);
    std::int32_t done = 0;
    int tiles = 0;
    while (done < SND_BUFFER_FRAMES) {
        const std::int32_t next = renderNextTile();
        ASSERT_GT(next, done);
        ASSERT_LE(next, SND_BUFFER_FRAMES);
        EXPECT_EQ(renderedFrames(), next);
        done = next;
        ++tiles;
    }
    EXPECT_EQ(renderNextTile(), SND_BUFFER_FRAMES) << "the block stays done";
    EXPECT_GT(tiles, 1);
    EXPECT_EQ(sha256Hex(pcmWords(), PcmBytes), GoldenPcmDigest);
    EXPECT_EQ(lines.rfind("SND_UNIT_NUM = 1440\nRender Track ch[2]\n", 0), 0u) << lines;
}

} // namespace
