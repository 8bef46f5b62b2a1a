// A song owns the codes its renders read: a copy reads its own, and a song
// copied, moved or assigned stays whole, its time too.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "song/song.h"

namespace {

// Two renders that own their codes, and one that reads codes the song does
// not hold, as the built-in piece's schedule does.
const StepCode Elsewhere[] = {64, STEP_END};

std::unique_ptr<Song> songOfThree()
{
    auto song = std::make_unique<Song>();
    song->title = "three";
    song->tempo = 97.5;
    song->swing = 0.6;
    song->timing = timingOf(97.5, 0.6);
    song->addRender({3, nullptr, 0.07f, 1.0f, 0.8f, false, 1, 1}, {60, STEP_HOLD, STEP_END});
    song->addRender({3, nullptr, 0.07f, 1.0f, 0.8f, false, 1, 2}, {67, STEP_REST, STEP_END});
    song->renders.push_back({10, Elsewhere, 0.3f, 1.0f, 1.0f, true, 2, 1});
    return song;
}

::testing::AssertionResult readsItsOwnCodes(const Song& song)
{
    for (std::size_t r = 0; r < 2; ++r) {
        if (song.renders[r].steps != song.codesOf(r).data()) {
            return ::testing::AssertionFailure() << "render " << r << " reads codes that are not the song's";
        }
    }
    if (song.renders[2].steps != Elsewhere) {
        return ::testing::AssertionFailure() << "the render of codes held elsewhere was moved";
    }
    const std::vector<StepCode> first(song.renders[0].steps, song.renders[0].steps + 3);
    const std::vector<StepCode> second(song.renders[1].steps, song.renders[1].steps + 3);
    if (first != std::vector<StepCode>{60, STEP_HOLD, STEP_END} || second != std::vector<StepCode>{67, STEP_REST, STEP_END}) {
        return ::testing::AssertionFailure() << "the codes changed";
    }
    return ::testing::AssertionSuccess();
}

TEST(SongModel, AddedRendersReadTheCodesTheSongKeeps)
{
    const std::unique_ptr<Song> song = songOfThree();
    EXPECT_TRUE(readsItsOwnCodes(*song));
    EXPECT_EQ(song->codesOf(0).capacity(), 3u) << "nothing to read beyond the codes";
}

// The original is gone before the copy is read, so that a render still
// pointing into it reads freed memory, which the sanitizers see.
TEST(SongModel, ACopyReadsItsOwnCodesOnceTheOriginalIsGone)
{
    std::unique_ptr<Song> original = songOfThree();
    const Song copied(*original);
    Song assigned;
    assigned.addRender({1, nullptr, 0.1f, 1.0f, 1.0f}, {STEP_END});
    assigned = *original;
    original.reset();
    EXPECT_TRUE(readsItsOwnCodes(copied));
    EXPECT_TRUE(readsItsOwnCodes(assigned));
    for (const Song* song : {&copied, static_cast<const Song*>(&assigned)}) {
        EXPECT_EQ(song->title, "three");
        EXPECT_EQ(song->tempo, 97.5);
        EXPECT_EQ(song->swing, 0.6);
        EXPECT_TRUE(song->timing == timingOf(97.5, 0.6));
    }
    EXPECT_TRUE(assigned.renders[2].muted);
}

TEST(SongModel, AMovedSongKeepsItsCodes)
{
    std::unique_ptr<Song> original = songOfThree();
    const Song moved(std::move(*original));
    Song assigned;
    assigned = std::move(*songOfThree());
    original.reset();
    EXPECT_TRUE(readsItsOwnCodes(moved));
    EXPECT_TRUE(readsItsOwnCodes(assigned));
}

} // namespace
