// The mix-in of a track, exact to the bit: one rounding to single per sample,
// over the whole buffer, nothing clamped.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

#include "sound/mix_track.h"
#include "sound/sound_buffers.h"
#include "support/exact_float.h"

namespace {

float Expected[SND_BUFFER_SAMPLES];

using wave_test::sameBits;
using wave_test::sameSamples;

// Values with full mantissas, subnormals and magnitudes past full scale, and
// never zero, so that a skipped sample cannot pass for a mixed one.
float patternSample(std::uint32_t i)
{
    static const float Unusual[] = {1.0e-40f, -3.0e-39f, 7.5f, -1.5f, 1.0f, -1.0f};
    std::uint32_t h = (i + 1) * 2654435761u;
    h ^= h >> 15;
    if (h % 97 == 0) {
        return Unusual[h % 6];
    }
    return static_cast<float>(2 * static_cast<std::int32_t>(h % 10000) - 9999) / 10007.0f;
}

class MixTrack : public testing::Test {
protected:
    void SetUp() override
    {
        clearSound();
    }
};

TEST_F(MixTrack, ASilentTrackOrAZeroGainLeavesTheMixBitForBit)
{
    struct Case {
        const char* what;
        float gain;
        bool silentTrack;
    };
    const Case cases[] = {
        {"silent track", 0.5f, true},
        {"silent track, negative gain", -0.7f, true},
        {"silent track, gain past one", 16.0f, true},
        {"zero gain", 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
            MixBuffer[i] = patternSample(static_cast<std::uint32_t>(i));
            TrackBuffer[i] = c.silentTrack ? 0.0f : patternSample(static_cast<std::uint32_t>(i) + 11);
        }
        std::memcpy(Expected, MixBuffer, sizeof Expected);

        mixTrack(c.gain);

        EXPECT_TRUE(sameSamples(MixBuffer, Expected));
    }
}

TEST_F(MixTrack, IntoASilentMixEverySampleBecomesTheProductRoundedOnce)
{
    const float gains[] = {1.0f, 0.3f, -0.45f, 1.7f};
    for (float gain : gains) {
        SCOPED_TRACE(gain);
        std::memset(MixBuffer, 0, sizeof MixBuffer);
        for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
            TrackBuffer[i] = patternSample(static_cast<std::uint32_t>(i));
            Expected[i] = static_cast<float>(static_cast<double>(gain) * TrackBuffer[i]);
        }
        // A silent sample of the track: the product -0.0 of a negative gain
        // is added to the mix's +0.0, and the sum is +0.0.
        TrackBuffer[1] = 0.0f;
        Expected[1] = 0.0f;

        mixTrack(gain);

        EXPECT_TRUE(sameSamples(MixBuffer, Expected));
    }
}

TEST_F(MixTrack, ProductAndSumAreFormedInDoubleAndRoundedOnceToSingle)
{
    struct Case {
        const char* what;
        float mix;
        float gain;
        float track;
        double expected;
        double roundedProductGives; // single(mix + single(gain * track)), a float sum
        double widerSumGives; // the sum held wider than double, as x87 does
    };
    const Case cases[] = {
        {"a product with more bits than a single holds", -0.06368087977170944f, 0.3758999705314636f,
         0.23609286546707153f, 0.025066422298550606, 0.025066420435905457, 0.025066422298550606},
        // gain * track is 2^-24 * (1 + 2^-36): the sum in double is the tie
        // 1 + 2^-24, which rounds to the even 1.0; a sum held in x87's
        // extended precision keeps the 2^-60 and rounds up.
        {"a sum that double precision rounds to a tie", 1.0f, 0x1.001p-1f, 0x1.ffe002p-24f, 1.0, 1.0,
         1.0000001192092896},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSound();
        MixBuffer[0] = c.mix;
        TrackBuffer[0] = c.track;
        MixBuffer[SND_BUFFER_SAMPLES - 1] = c.mix;
        TrackBuffer[SND_BUFFER_SAMPLES - 1] = c.track;

        mixTrack(c.gain);

        EXPECT_TRUE(sameBits(MixBuffer[0], static_cast<float>(c.expected)));
        EXPECT_TRUE(sameBits(MixBuffer[SND_BUFFER_SAMPLES - 1], static_cast<float>(c.expected)));
        // The case tells the one rounding apart from at least one other way.
        EXPECT_TRUE(c.roundedProductGives != c.expected || c.widerSumGives != c.expected);
        const float roundedProduct = static_cast<float>(static_cast<double>(c.gain) * c.track);
        EXPECT_TRUE(sameBits(c.mix + roundedProduct, static_cast<float>(c.roundedProductGives)));
        if (sizeof(long double) > sizeof(double)) {
            const long double wider
                = static_cast<long double>(c.mix) + static_cast<long double>(c.gain) * c.track;
            EXPECT_TRUE(sameBits(static_cast<float>(wider), static_cast<float>(c.widerSumGives)));
        }
    }
}

TEST_F(MixTrack, TheLastThreeHundredSixtyFramesAreMixedLikeAllOthers)
{
    constexpr std::int32_t TailStart = 7937280;
    for (std::int32_t i = TailStart - 2; i < SND_BUFFER_SAMPLES; ++i) {
        TrackBuffer[i] = patternSample(static_cast<std::uint32_t>(i));
    }
    std::memset(Expected, 0, sizeof Expected);
    for (std::int32_t i = TailStart - 2; i < SND_BUFFER_SAMPLES; ++i) {
        Expected[i] = static_cast<float>(0.5 * TrackBuffer[i]);
    }

    mixTrack(0.5f);

    EXPECT_TRUE(sameSamples(MixBuffer, Expected));
}

TEST_F(MixTrack, SumsPastFullScaleAreStoredUnclampedAndAddedTo)
{
    struct Case {
        float track;
        float gain;
        double afterEachMix[3];
    };
    const Case cases[] = {
        {0.75f, 1.0f, {0.75, 1.5, 2.25}},
        {-0.75f, 2.0f, {-1.5, -3.0, -4.5}},
        {0.8f, 1.0f, {0.800000011920929, 1.600000023841858, 2.4000000953674316}},
        {0.9f, 4.0f, {3.5999999046325684, 7.199999809265137, 10.799999237060547}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        clearSound();
        for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
            TrackBuffer[i] = c.track;
        }
        for (std::int32_t m = 0; m < 3; ++m) {
            SCOPED_TRACE(m);
            mixTrack(c.gain);
            for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
                Expected[i] = static_cast<float>(c.afterEachMix[m]);
            }
            EXPECT_TRUE(sameSamples(MixBuffer, Expected));
        }
    }
}

} // namespace
