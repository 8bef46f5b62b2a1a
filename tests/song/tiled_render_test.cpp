// The render in time order: tile after tile, the words of the frames done so
// far are final, and the whole block is the piece's, to the bit, on every
// path to the sines; so is the float mix, where a test keeps it whole.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "output/pcm16.h"
#include "piece/track_schedule.h"
#include "song/song_render.h"
#include "sound/sound_buffers.h"
#include "support/golden_digests.h"
#include "support/sha256.h"
#include "support/sine_paths.h"
#include "synth/random_source.h"

namespace {

TEST(TiledRender, TilesGrowToTheWholeBlockAndGiveThePiecesWords)
{
    randomState = 1;
    testing::internal::CaptureStdout();
    beginRenderSchedule(TrackSchedule);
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
    EXPECT_EQ(lines, "SND_UNIT_NUM = 1440\nRender Track ch[2]\nRender Track ch[2]\nRender Track ch[2]\n"
                     "Render Track ch[3]\nRender Track ch[1]\nRender Track ch[10]\nRender Track ch[11]\n");
}

// The piece ends at unit 512 and its echoes die away some seconds later:
// the render then jumps to the end of the block, whose words stay zero.
TEST(TiledRender, EndsOnceEveryTrackHasDiedAway)
{
    randomState = 1;
    testing::internal::CaptureStdout();
    beginRenderSchedule(TrackSchedule);
    testing::internal::GetCapturedStdout();
    std::int32_t last = 0;
    while (renderedFrames() < SND_BUFFER_FRAMES) {
        last = renderedFrames();
        renderNextTile();
    }
    EXPECT_GT(last, 512 * SND_UNIT_FRAMES);
    EXPECT_LT(last, SND_BUFFER_FRAMES - 30 * SND_SAMPLE_RATE);
    clearSound();
}

// A schedule of more tracks than TrackBuffer holds the echoes of renders
// them track by track, a row at each tile asked for, so that the consumer
// is never held for the whole render, and hands out the same words.
TEST(TiledRender, ASongOfMoreTracksThanFitRendersTrackByTrackWithTheSameWords)
{
    static const StepCode Steps[] = {69, STEP_HOLD, 72, STEP_END};
    std::vector<TrackSpec> schedule;
    for (int row = 0; row < 450; ++row) {
        schedule.push_back({row % 12, Steps, 0.002f, 1.0f, 0.5f, row % 7 == 3});
    }
    randomState = 1;
    testing::internal::CaptureStdout();
    renderSchedule(schedule);
    const std::string lines = testing::internal::GetCapturedStdout();
    convertToPcm16();
    const std::string words = sha256Hex(pcmWords(), PcmBytes);
    const std::uint32_t noise = randomState;

    randomState = 1;
    testing::internal::CaptureStdout();
    beginRenderSchedule(schedule);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), lines);
    EXPECT_EQ(renderedFrames(), 0);
    EXPECT_EQ(randomState, 1u) << "the render began before the first tile was asked for";
    std::size_t tiles = 1;
    while (renderNextTile() < SND_BUFFER_FRAMES) {
        ++tiles;
    }
    EXPECT_EQ(tiles, schedule.size());
    EXPECT_EQ(sha256Hex(pcmWords(), PcmBytes), words);
    EXPECT_EQ(randomState, noise);
    EXPECT_TRUE(peakShares().empty());
    clearSound();
}

// Notes held past the table of a note's amplitudes (channel 1's raised, a
// steady and a falling envelope), side by side in the lanes and through a
// rest, in tiles of every size from one frame: the words of the render
// track by track.
TEST(TiledRender, NotesHeldPastTheTableOfAmplitudesSoundAsTrackByTrack)
{
    std::vector<StepCode> held = {69};
    held.insert(held.end(), 20, STEP_HOLD);
    held.insert(held.end(), 2, STEP_REST);
    held.insert(held.end(), 12, STEP_HOLD);
    held.push_back(STEP_END);
    const std::vector<TrackSpec> schedule = {
        {1, held.data(), 0.3f, 1.0f, 0.9f}, {2, held.data(), 0.1f, 0.8f, 1.0f},
        {12, held.data(), 0.3f, 1.0f, 1.0f}, {4, held.data(), 0.3f, 0.5f, 1.0f}};
    randomState = 1;
    testing::internal::CaptureStdout();
    renderSchedule(schedule);
    convertToPcm16();
    const std::string words = sha256Hex(pcmWords(), PcmBytes);
    for (const std::int32_t tile : {RenderTileFrames, 1000, 1}) {
        SCOPED_TRACE(tile);
        randomState = 1;
        beginRenderSchedule(schedule);
        while (renderNextTile(tile) < SND_BUFFER_FRAMES) {
            if (tile == 1 && renderedFrames() > 4 * SND_UNIT_FRAMES) {
                break; // one-frame tiles over the start, the longest to the end
            }
        }
        while (renderNextTile() < SND_BUFFER_FRAMES) {
        }
        EXPECT_EQ(sha256Hex(pcmWords(), PcmBytes), words);
    }
    testing::internal::GetCapturedStdout();
    clearSound();
}

class TiledOnEverySinePath : public ::testing::TestWithParam<SinePath> {
protected:
    void TearDown() override { KeepWholeMix = false; }
};

TEST_P(TiledOnEverySinePath, MixAndPcmMatchTheirGoldenDigests)
{
    SKIP_UNLESS_SINE_PATH_RUNS(GetParam());
    const wave_test::SinePathInUse path(GetParam());
    testing::internal::CaptureStdout();
    randomState = 1;
    renderScheduleWords(TrackSchedule);
    EXPECT_EQ(sha256Hex(pcmWords(), PcmBytes), GoldenPcmDigest);
    KeepWholeMix = true;
    randomState = 1;
    renderScheduleWords(TrackSchedule);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sha256Hex(MixBuffer, sizeof MixBuffer), GoldenMixDigest);
}

INSTANTIATE_TEST_SUITE_P(Paths, TiledOnEverySinePath, ::testing::ValuesIn(AllSinePaths),
                         wave_test::sinePathTestName);

} // namespace
