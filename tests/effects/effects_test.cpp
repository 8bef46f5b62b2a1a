// The track effects, exact to the bit: echo, the two one-pole filters, the
// threshold shaper, and which of them the chain applies to which channel.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>

#include "effects/echo.h"
#include "effects/one_pole_filters.h"
#include "effects/post_chain.h"
#include "effects/tile_chain.h"
#include "effects/threshold_shaper.h"
#include "sound/sound_buffers.h"
#include "support/exact_float.h"

namespace {

constexpr std::int32_t LastFrame = SND_BUFFER_FRAMES - 1;

// A copy of the TrackBuffer to compare against; static, as the buffer is.
float Expected[SND_BUFFER_SAMPLES];

using wave_test::sameBits;
using wave_test::sameSamples;

// A deterministic signal in -0.61 to 0.61 with all mantissa bits in play, so
// that every rounding of a product or sum shows in the result.
float patternSample(std::uint32_t i)
{
    std::uint32_t h = (i + 1) * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<float>(static_cast<std::int32_t>(h % 20001) - 10000) / 16384.0f * 1.0000001f;
}

void fillTrackWithPattern()
{
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        TrackBuffer[i] = patternSample(static_cast<std::uint32_t>(i));
    }
}

float& left(std::int32_t frame) { return TrackBuffer[2 * frame]; }

float& right(std::int32_t frame) { return TrackBuffer[2 * frame + 1]; }

class Effects : public testing::Test {
protected:
    void SetUp() override
    {
        clearSound();
    }
};

// The echo written out frame by frame as the recursion is defined: left then
// right, each frame from the delay on reading the one already echoed.
void echoFrameByFrame(float* x, std::uint32_t delay, float gain)
{
    for (std::int64_t n = delay; n < SND_BUFFER_FRAMES; ++n) {
        for (std::int64_t side = 0; side < 2; ++side) {
            float& sample = x[2 * n + side];
            sample = static_cast<float>(static_cast<double>(gain) * x[2 * (n - delay) + side] + sample);
        }
    }
}

TEST_F(Effects, EchoOfAnImpulseReturnsEveryDelayFramesOnItsOwnSideOnly)
{
    struct Impulse {
        std::int32_t sample;
        float value;
    };
    // The left one at frame 0, the right one a frame later, so that a side
    // mixed into the other or a lag counted in samples would land visibly.
    const Impulse impulses[] = {{0, 1.0f}, {3, -0.5f}};
    // The first returns of the left impulse: each is single(g * the previous).
    const double firstLeftReturns[]
        = {0.20000000298023224, 0.04000000283122063, 0.00800000037997961, 0.001600000075995922};

    for (const Impulse& impulse : impulses) {
        TrackBuffer[impulse.sample] = impulse.value;
    }
    addEcho(3500, 0.2f);

    std::memset(Expected, 0, sizeof Expected);
    for (const Impulse& impulse : impulses) {
        float value = impulse.value;
        Expected[impulse.sample] = value;
        for (std::int32_t at = impulse.sample + 7000; at < SND_BUFFER_SAMPLES; at += 7000) {
            // The silent sample it lands on is added too: a return that
            // underflows to -0.0 becomes +0.0.
            value = static_cast<float>(static_cast<double>(0.2f) * value + 0.0);
            Expected[at] = value;
        }
    }
    for (std::int32_t r = 0; r < 4; ++r) {
        EXPECT_TRUE(sameBits(Expected[7000 * (r + 1)], static_cast<float>(firstLeftReturns[r])));
        EXPECT_TRUE(sameBits(left(3500 * (r + 1)), static_cast<float>(firstLeftReturns[r])));
    }
    EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
}

TEST_F(Effects, EchoWithoutDelayScalesEverySampleOnceByOnePlusGain)
{
    struct Case {
        float x;
        double expected; // single(g * x + x) with g = single 0.2
    };
    // 0.7 and -0.9 tell the sum apart from x * single(1.2), which gives
    // 0.8400000333786011 and -1.0800000429153442.
    const Case cases[] = {
        {0.7f, 0.8399999737739563},   {-0.9f, -1.0799999237060547}, {0.1f, 0.12000000476837158}, {0.0f, 0.0},
        {-2.0f, -2.4000000953674316},
    };
    const std::int32_t caseCount = sizeof cases / sizeof cases[0];
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        TrackBuffer[i] = cases[i % caseCount].x;
    }

    addEcho(0, 0.2f);

    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        Expected[i] = static_cast<float>(cases[i % caseCount].expected);
    }
    EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
}

TEST_F(Effects, EchoAtOrPastTheEndOfTheBufferChangesNothing)
{
    const std::uint32_t delays[] = {3969000,     3969001,
                                    0x80000000u, 0x80000000u + 3500,
                                    0xFFFFF000u, std::numeric_limits<std::uint32_t>::max()};
    fillTrackWithPattern();
    std::memcpy(Expected, TrackBuffer, sizeof Expected);
    for (std::uint32_t delay : delays) {
        SCOPED_TRACE(delay);
        addEcho(delay, 0.3f);
        EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
    }
}

TEST_F(Effects, EchoOneFrameShortOfTheEndChangesOnlyTheLastFrame)
{
    fillTrackWithPattern();
    std::memcpy(Expected, TrackBuffer, sizeof Expected);

    addEcho(3968999, 0.3f);

    for (std::int32_t side = 0; side < 2; ++side) {
        float& last = Expected[2 * LastFrame + side];
        const float before = last;
        last = static_cast<float>(static_cast<double>(0.3f) * Expected[side] + last);
        EXPECT_FALSE(sameBits(last, before)); // frame 0 does reach it
    }
    EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
}

TEST_F(Effects, EchoReadsBackItsOwnOutputFrameByFrameForEveryDelay)
{
    // Short delays feed back within a few frames; the others end the buffer
    // in a part of a delay (6000 does, 3500 does not) or reach it only once.
    const std::uint32_t delays[] = {1, 2, 3, 7, 3500, 6000, 1984499, 1984500, 1984501, 3968998};
    for (std::uint32_t delay : delays) {
        SCOPED_TRACE(delay);
        fillTrackWithPattern();
        std::memcpy(Expected, TrackBuffer, sizeof Expected);
        echoFrameByFrame(Expected, delay, 0.3f);

        addEcho(delay, 0.3f);

        EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
    }
}

TEST_F(Effects, EchoRoundsOnlyTheSumToSinglePrecision)
{
    // Rounding g * x[n - D] to single before the sum would give 0.15582212805747986.
    left(0) = -0.2600896656513214f;
    left(3500) = 0.20784007012844086f;
    addEcho(3500, 0.2f);
    EXPECT_TRUE(sameBits(left(3500), static_cast<float>(0.15582214295864105)));
}

struct FilterCase {
    const char* name;
    void (*apply)();
};

const FilterCase filters[] = {
    {"lowPassTrack(0.5)", [] { lowPassTrack(0.5f); }},
    {"lowPassTrack(0.3)", [] { lowPassTrack(0.3f); }},
    {"highBoostTrack(0.3)", [] { highBoostTrack(0.3f); }},
    {"highBoostTrack(0.9)", [] { highBoostTrack(0.9f); }},
};

TEST_F(Effects, OnePoleFiltersNeverChangeFrameZero)
{
    for (const FilterCase& filter : filters) {
        SCOPED_TRACE(filter.name);
        fillTrackWithPattern();
        const float frameZero[2] = {left(0), right(0)};
        filter.apply();
        EXPECT_TRUE(sameBits(left(0), frameZero[0]));
        EXPECT_TRUE(sameBits(right(0), frameZero[1]));
        EXPECT_FALSE(sameBits(left(1), patternSample(2))); // the filter did run
    }
}

// The recursion one frame at a time, as it is defined.
void filterFrameByFrame(float* x, bool lowPass, float k)
{
    const double coefficient = k;
    for (std::int32_t i = 2; i < SND_BUFFER_SAMPLES; ++i) {
        const double previous = x[i - 2];
        x[i] = static_cast<float>(lowPass ? x[i] + coefficient * (previous - x[i]) : x[i] - coefficient * previous);
    }
}

TEST_F(Effects, OnePoleFiltersGiveTheFrameByFrameRecursionWhereverARunStarts)
{
    // The filters run stretches in segments side by side, each started from a
    // short run-in. With k near 1 a run-in cannot reach the true value, and
    // a segment is filtered again until it meets it: within the segment at
    // 0.97, not at all at 0.9999.
    struct Case {
        const char* name;
        bool lowPass;
        float k;
    };
    const Case cases[] = {
        {"low-pass 0.5", true, 0.5f},        {"high boost 0.3", false, 0.3f},
        {"low-pass 0.97", true, 0.97f},      {"high boost 0.97", false, 0.97f},
        {"low-pass 0.9999", true, 0.9999f},  {"high boost -0.6", false, -0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillTrackWithPattern();
        // Silence between bursts, where the filters decay into subnormals.
        std::fill(TrackBuffer + 2 * 1000000, TrackBuffer + 2 * 1300000, 0.0f);
        std::memcpy(Expected, TrackBuffer, sizeof Expected);
        filterFrameByFrame(Expected, c.lowPass, c.k);

        if (c.lowPass) {
            lowPassTrack(c.k);
        } else {
            highBoostTrack(c.k);
        }

        EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
    }
}

TEST_F(Effects, LowPassLeavesAConstantExactlyAsItIs)
{
    const float constants[] = {1.0f, -0.25f, 0.1f, -0.7f, 3.0e-39f, 1.0e30f};
    const float coefficients[] = {0.5f, 0.3f, 0.9f};
    for (float k : coefficients) {
        for (float c : constants) {
            SCOPED_TRACE(testing::Message() << "k " << k << ", constant " << std::setprecision(17) << c);
            for (std::int32_t f = 0; f < SND_BUFFER_FRAMES; ++f) {
                left(f) = c;
                right(f) = -c;
            }
            std::memcpy(Expected, TrackBuffer, sizeof Expected);
            lowPassTrack(k);
            EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
        }
    }
}

TEST_F(Effects, LowPassHalvesAnImpulseFrameByFrameAndKeepsTheSidesApart)
{
    left(0) = 1.0f;
    for (std::int32_t f = 0; f < SND_BUFFER_FRAMES; ++f) {
        right(f) = 0.3f;
    }

    lowPassTrack(0.5f);

    // 2^-n is exact down to the smallest subnormal, 2^-149; half of that is a
    // tie that rounds to the even zero.
    for (std::int32_t f = 0; f < SND_BUFFER_FRAMES; ++f) {
        Expected[2 * f] = f <= 149 ? static_cast<float>(std::ldexp(1.0, -f)) : 0.0f;
        Expected[2 * f + 1] = 0.3f;
    }
    EXPECT_TRUE(sameBits(left(1), 0.5f));
    EXPECT_TRUE(sameBits(left(2), 0.25f));
    EXPECT_TRUE(sameBits(left(3), 0.125f));
    EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
}

TEST_F(Effects, LowPassFormsTheDifferenceThenTheProductThenTheSum)
{
    struct Case {
        const char* what;
        float k;
        float previous;
        float current;
        double expected;
    };
    const Case cases[] = {
        // k * previous is a tie between two floats; only the sum in the given
        // order keeps enough of the current sample to round up. The weighted
        // form (1 - k) * x[n] + k * x[n - 1] gives 0.375.
        {"order", 0.3f, 1.25f, 0x1.333334p-55f, 0.3750000298023224},
        // Rounding the difference or the product to single gives 0.14830036461353302.
        {"double steps", 0.5f, 0.2979491055011749f, -0.0013483964139595628f, 0.14830034971237183},
        {"moves toward the previous", 0.3f, 1.0f, 0.0f, 0.30000001192092896},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSound();
        left(0) = c.previous;
        right(0) = c.previous;
        left(1) = c.current;
        right(1) = c.current;
        lowPassTrack(c.k);
        EXPECT_TRUE(sameBits(left(1), static_cast<float>(c.expected)));
        EXPECT_TRUE(sameBits(right(1), static_cast<float>(c.expected)));
    }
}

TEST_F(Effects, HighBoostSettlesAtItsGainForAConstantAndForTheHighestFrequency)
{
    // A constant 1.0 on the left, +1, -1, +1, ... on the right: each side
    // settles at its own gain only when the sides are kept apart.
    for (std::int32_t f = 0; f < SND_BUFFER_FRAMES; ++f) {
        left(f) = 1.0f;
        right(f) = f % 2 == 0 ? 1.0f : -1.0f;
    }

    highBoostTrack(0.3f);

    struct Early {
        std::int32_t frame;
        double left;
        double right;
    };
    const Early early[] = {
        {0, 1.0, 1.0},
        {1, 0.699999988079071, -1.2999999523162842},
        {2, 0.7900000214576721, 1.3899999856948853},
    };
    for (const Early& e : early) {
        SCOPED_TRACE(e.frame);
        EXPECT_TRUE(sameBits(left(e.frame), static_cast<float>(e.left)));
        EXPECT_TRUE(sameBits(right(e.frame), static_cast<float>(e.right)));
    }
    const float dcGain = static_cast<float>(0.7692307829856873);
    const float topGain = static_cast<float>(1.4285714626312256);
    for (std::int32_t f = 100; f < SND_BUFFER_FRAMES; ++f) {
        Expected[2 * f] = dcGain;
        Expected[2 * f + 1] = f % 2 == 0 ? topGain : -topGain;
    }
    std::memcpy(Expected, TrackBuffer, 200 * sizeof(float));
    EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
}

TEST_F(Effects, HighBoostRoundsOnlyTheDifferenceToSinglePrecision)
{
    // Rounding k * x[n - 1] to single first would give -0.2491704523563385.
    left(0) = 0.6729229092597961f;
    left(1) = -0.04729358106851578f;
    highBoostTrack(0.3f);
    EXPECT_TRUE(sameBits(left(1), static_cast<float>(-0.2491704672574997)));
}

TEST_F(Effects, ShaperScalesTheMagnitudeByTheGainForItsSideOfTheThreshold)
{
    struct Case {
        const char* what;
        float x;
        float threshold;
        float atOrAbove;
        float below;
        double expected;
    };
    const float justBelowHalf = std::nextafter(0.5f, 0.0f);
    const Case cases[] = {
        {"at the threshold", 0.5f, 0.5f, 2.0f, 0.25f, 1.0},
        {"just below it", justBelowHalf, 0.5f, 2.0f, 0.25f, justBelowHalf / 4.0},
        {"above it", 0.75f, 0.5f, 2.0f, 0.25f, 1.5},
        {"negative at the threshold", -0.5f, 0.5f, 2.0f, 0.25f, -1.0},
        {"negative below it", -0.25f, 0.5f, 2.0f, 0.25f, -0.0625},
        {"negative above it", -0.75f, 0.5f, 2.0f, 0.25f, -1.5},
        {"zero", 0.0f, 0.5f, 2.0f, 0.25f, 0.0},
        {"zero at a zero threshold", 0.0f, 0.0f, 2.0f, 0.25f, 0.0},
        {"rounded once", 0.7f, 0.5f, 0.3f, 0.25f, 0.21000000834465027},
        {"negative rounded once", -0.7f, 0.5f, 0.3f, 0.25f, -0.21000000834465027},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSound();
        TrackBuffer[0] = c.x;
        TrackBuffer[1] = c.x;
        shapeTrack(0, c.threshold, c.atOrAbove, c.below);
        EXPECT_TRUE(sameBits(TrackBuffer[0], static_cast<float>(c.expected)));
        EXPECT_TRUE(sameBits(TrackBuffer[1], static_cast<float>(c.expected)));
    }

    // A negative zero stays a zero; its sign is not pinned down.
    clearSound();
    TrackBuffer[0] = -0.0f;
    shapeTrack(0, 0.5f, 2.0f, 0.25f);
    EXPECT_EQ(TrackBuffer[0], 0.0f);
}

TEST_F(Effects, ShaperStartsAtASampleNotAFrame)
{
    const std::uint32_t starts[]
        = {0,       1,       2,       3968001,     3969000,
           7937999, 7938000, 7938001, 0x80000000u, std::numeric_limits<std::uint32_t>::max()};
    for (std::uint32_t start : starts) {
        SCOPED_TRACE(start);
        for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
            TrackBuffer[i] = 0.25f;
            Expected[i] = static_cast<std::uint32_t>(i) < start ? 0.25f : 0.5f;
        }
        shapeTrack(start, 0.5f, 4.0f, 2.0f);
        EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
    }
}

// A track as the chain meets it: sound in the first minute and in the last
// units before the end of the written part, so that the echoes carry into the
// last 360 frames, and silence elsewhere.
void fillTrackLikeARender()
{
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        const bool sounding = i < 2 * 1323000 || (i >= 2 * 3962000 && i < 2 * 3968640);
        TrackBuffer[i] = sounding ? patternSample(static_cast<std::uint32_t>(i)) : 0.0f;
    }
}

TEST_F(Effects, ChainGivesEveryChannelBothEchoesAndOnlyChannelsTwoAndElevenAFilter)
{
    enum class Filter { None, HighBoost, LowPass };
    struct Case {
        std::int32_t channel;
        Filter filter;
    };
    const Case cases[] = {
        {2, Filter::HighBoost}, {11, Filter::LowPass}, {0, Filter::None},   {1, Filter::None},
        {3, Filter::None},      {10, Filter::None},    {12, Filter::None},  {16, Filter::None},
        {-1, Filter::None},     {-2, Filter::None},    {-11, Filter::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        fillTrackLikeARender();
        addEcho(3500, 0.2f);
        addEcho(6000, 0.3f);
        if (c.filter == Filter::HighBoost) {
            highBoostTrack(0.3f);
        }
        if (c.filter == Filter::LowPass) {
            lowPassTrack(0.5f);
        }
        std::memcpy(Expected, TrackBuffer, sizeof Expected);

        fillTrackLikeARender();
        applyPostChain(c.channel);

        EXPECT_TRUE(sameSamples(TrackBuffer, Expected));
        EXPECT_NE(TrackBuffer[SND_BUFFER_SAMPLES - 1], 0.0f); // the tail reached the last frame
    }
}

} // namespace

namespace {

// Any single now and then, the edges above all; otherwise a sample within
// twice full scale with every mantissa bit in play.
float wildSample(std::uint64_t& state)
{
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const auto draw = static_cast<std::uint32_t>(state >> 32);
    static const float Edges[] = {0.0f, -0.0f, 1.0e-45f, -1.0e-40f, 1.0f, -1.0f, 3.0e38f, -3.0e38f,
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), 1.0e-30f};
    if (draw % 97 == 0) {
        return Edges[(draw / 97) % (sizeof Edges / sizeof Edges[0])];
    }
    return static_cast<float>(static_cast<std::int32_t>(draw % 65536u) - 32768) / 16384.0f * 1.0000001f;
}

} // namespace

// The chain as the render in time order runs it, a tile at a time with the
// rings and last frames carried over, against the passes over the whole
// buffer: the same bits (NaN for NaN) for seeded wild input, through tiles
// of every size from one frame to the render's, whichever lanes the
// processor takes.
TEST_F(Effects, TheChainTileByTileGivesTheWholeBuffersSamples)
{
    constexpr std::int32_t Sounding = 20000; // frames of input; then its tails
    constexpr std::int32_t Checked = Sounding + 30000;
    static float rings[2 * (3500 + 6000)];
    static float tile[2 * (2048 + 1)];
    for (const std::int32_t channel : {3, 2, 11}) {
        SCOPED_TRACE(channel);
        std::uint64_t state = 41u + static_cast<std::uint64_t>(channel);
        clearSound();
        for (std::int32_t i = 0; i < 2 * Sounding; ++i) {
            TrackBuffer[i] = wildSample(state);
        }
        static float input[2 * Sounding];
        std::memcpy(input, TrackBuffer, sizeof input);
        applyPostChain(channel);
        std::memcpy(Expected, TrackBuffer, sizeof(float) * 2 * Checked);

        ASSERT_EQ(tileChainRingSamples(channel), static_cast<std::int32_t>(sizeof rings / sizeof rings[0]));
        std::fill(std::begin(rings), std::end(rings), 0.0f);
        TileChain chain;
        startTileChain(chain, channel, rings);
        for (std::int32_t first = 0; first < Checked;) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const auto size = static_cast<std::int32_t>((state >> 33) % 4 == 0 ? 1 + (state >> 40) % 2048
                                                                                 : 1 + (state >> 40) % 97);
            const std::int32_t last = std::min(Checked, first + size);
            const bool sounds = first < Sounding;
            for (std::int32_t n = first; n < last; ++n) {
                tile[2 + 2 * (n - first)] = n < Sounding ? input[2 * n] : 0.0f;
                tile[3 + 2 * (n - first)] = n < Sounding ? input[2 * n + 1] : 0.0f;
            }
            const bool out = runTileChain(chain, first, last, tile + 2, sounds);
            for (std::int32_t i = 0; i < 2 * (last - first); ++i) {
                const float got = out ? tile[2 + i] : 0.0f;
                const float want = Expected[2 * first + i];
                if (want != want) {
                    ASSERT_NE(got, got) << "sample " << 2 * first + i;
                } else {
                    ASSERT_TRUE(sameBits(got, want)) << "sample " << 2 * first + i << " in the tile of frames "
                                                     << first << " to " << last;
                }
            }
            first = last;
        }
    }
}
