// The one noise source: its sequence from program start, its wrap and the
// ends of its unit range.

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>
#include <vector>

#include "synth/random_source.h"
#include "synth_test_helpers.h"

namespace {

using synth_test::sameBits;

class RandomSource : public ::testing::Test {
protected:
    // The state is a global that the tests below overwrite, so each test starts again from 1.
    void SetUp() override { randomState = 1; }
};

// The rows depend on each other, as every draw starts from the state the row before left. The
// first is 1 * 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41.
TEST_F(RandomSource, TheSequenceFromProgramStartIsFixed)
{
    struct Draw {
        std::uint32_t state;
        std::int32_t value;
    };
    const Draw expected[] = {
        {2745024u, 41}, {3357800067u, 18467}, {415139642u, 6334}, {3884216597u, 26500}, {3403800452u, 19169},
    };
    for (const Draw& draw : expected) {
        SCOPED_TRACE(draw.value);
        EXPECT_EQ(randomNext(), draw.value);
        EXPECT_EQ(randomState, draw.state);
    }
}

// Here each row sets its own state. From 0xFFFFFFFF, which acts as -1 modulo 2^32, the step gives
// 2531011 - 214013 = 2316998, whose upper bits are 35. The rows that differ only in bit 31 before
// the step differ only there after it, and give the same draw.
TEST_F(RandomSource, EachDrawIsBitsSixteenToThirtyOfTheStateWrappedModuloTwoToThe32)
{
    struct Case {
        const char* name;
        std::uint32_t before;
        std::uint32_t after;
        std::int32_t value;
    };
    const Case cases[] = {
        {"the product wraps", 0xFFFFFFFFu, 2316998u, 35},
        {"bit 31 set, bits 16 to 30 clear", 0x2170F641u, 0x80000000u, 0},
        {"all bits clear", 0xA170F641u, 0x00000000u, 0},
        {"bits 16 to 30 set, bit 31 clear", 0x67BDC4ECu, 0x7FFFFFFFu, 32767},
        {"all bits set", 0xE7BDC4ECu, 0xFFFFFFFFu, 32767},
        {"only bit 16 of the draw", 0x52C5F641u, 0x80010000u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        randomState = c.before;
        EXPECT_EQ(randomNext(), c.value);
        EXPECT_EQ(randomState, c.after);
    }
}

// Dividing by 32767 and not 32768 makes the largest draw exactly 1.0, so a caller can't treat the
// range as half open. Draw 41 gives 41 / 32767, about 0.00125126.
TEST_F(RandomSource, TheUnitValueIsTheDrawOver32767RoundedOnceAndIncludesBothEnds)
{
    struct Case {
        const char* name;
        std::uint32_t before;
        float value;
    };
    const Case cases[] = {
        {"first draw of the program, 41", 1u, 0.0012512588873505592f},
        {"draw 0", 0x2170F641u, 0.0f},
        {"draw 32767", 0xE7BDC4ECu, 1.0f},
        {"draw 1", 0x52C5F641u, 3.0518509447574615e-05f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        randomState = c.before;
        EXPECT_TRUE(sameBits(randomUnit(), c.value));
        // One unit value uses up exactly one draw; a second would shift all the noise after it.
        EXPECT_EQ(randomState, synth_test::stateAfterDraws(c.before, 1));
    }
}

// Draws in lanes against the same draws one by one, from seeded states and
// counts: short counts above all, where the lanes are not filled, and the
// states at the edges of the generator.
TEST_F(RandomSource, DrawsInLanesAreTheDrawsOneByOne)
{
    // A fixed seed makes the same rounds on every run, so a failure can be repeated.
    std::uint64_t dice = 20261225u;
    const auto roll = [&dice] {
        dice = dice * 6364136223846793005ull + 1442695040888963407ull;
        // The upper half is taken because the low bits of such a generator repeat after short
        // periods.
        return static_cast<std::uint32_t>(dice >> 32);
    };
    const std::uint32_t edges[] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x2170F641u, 0xE7BDC4ECu};
    std::vector<float> inLanes;
    for (int round = 0; round < 600; ++round) {
        const std::uint32_t start = round % 5 == 0 ? edges[roll() % 6] : roll();
        // Mostly 0 to 39 draws, and up to 2999 on every seventh round. A count of 0 must write
        // nothing and leave the state alone.
        const auto count = static_cast<std::int32_t>(round % 7 == 0 ? roll() % 3000 : roll() % 40);
        // The extra last element is a guard. No unit value is -1, so a write past the count shows
        // there, and a draw that was left out shows in its own place.
        inLanes.assign(static_cast<std::size_t>(count) + 1, -1.0f);
        randomState = start;
        randomUnits(inLanes.data(), count);
        const std::uint32_t after = randomState;
        // Both ways must start from the same state, so the state the lanes left is saved before
        // this rewind.
        randomState = start;
        for (std::int32_t i = 0; i < count; ++i) {
            const float oneByOne = randomUnit();
            ASSERT_TRUE(sameBits(inLanes[static_cast<std::size_t>(i)], oneByOne))
                << "draw " << i << " of " << count << " from state " << start;
        }
        ASSERT_EQ(after, randomState) << count << " draws from state " << start;
        ASSERT_TRUE(sameBits(inLanes.back(), -1.0f)) << "written past " << count << " draws";
    }
}

// Every one of the 32,768 draws, in lanes, is the draw one by one: a
// million draws from the start state bring each of them many times.
TEST_F(RandomSource, EveryDrawInLanesIsTheDrawOneByOne)
{
    // 2^20 draws are 32 for each of the 32,768 values on average.
    constexpr std::int32_t Count = 1 << 20;
    std::vector<float> inLanes(Count);
    randomState = 1;
    randomUnits(inLanes.data(), Count);
    randomState = 1;
    std::vector<bool> seen(32768, false);
    for (std::int32_t i = 0; i < Count; ++i) {
        const std::uint32_t before = randomState;
        const float oneByOne = randomUnit();
        // The state has already moved on, so its bits 16 to 30 are the draw just made.
        seen[(randomState >> 16) & 0x7FFFu] = true;
        ASSERT_TRUE(sameBits(inLanes[static_cast<std::size_t>(i)], oneByOne)) << "the draw after state " << before;
    }
    // Without this check the comparison could pass while some draw values never came up.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32768);
}

} // namespace
