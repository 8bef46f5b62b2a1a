// The passes over a tile's samples, which run in the widest lanes the build
// has (and, in the web module, WebAssembly's own), against each sample's
// formula written out: the mix-in of a track and the conversion to words,
// over counts that leave every remainder of the lanes, on seeded random
// samples and on the edges: zeros of both signs, subnormals, full scale,
// products that wrap or leave a 32-bit integer, infinities and NaN.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "output/pcm16.h"
#include "sound/mix_track.h"
#include "support/exact_float.h"

namespace {

using wave_test::exact;
using wave_test::sameBits;

class Dice {
public:
    explicit Dice(std::uint64_t seed) : state_(seed) {}
    std::uint32_t below(std::uint32_t count)
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33) % count;
    }

private:
    std::uint64_t state_;
};

float randomSample(Dice& dice)
{
    static const float Edges[] = {0.0f, -0.0f, 1.0e-45f, -1.0e-40f, 1.0f, -1.0f, 1.0001f, -1.0001f, 2.0f,
                                  65536.0f, 65537.5f, 65538.0f, -65538.0f, 65538.0078f, -65538.0078f,
                                  1.0e9f, -1.0e9f, 3.0e38f,
                                  std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(), 1.0f / 32767.0f, 0.5f, -0.5f};
    if (dice.below(4) == 0) {
        return Edges[dice.below(sizeof Edges / sizeof Edges[0])];
    }
    // Any bit pattern of a finite single within four times full scale.
    const auto magnitude = static_cast<float>(dice.below(1u << 24)) / static_cast<float>(1u << 22);
    return dice.below(2) == 0 ? magnitude : -magnitude;
}

std::int16_t wordOf(float sample)
{
    const double product = static_cast<double>(sample) * 32767.0;
    const std::int32_t truncated
        = product > -2147483649.0 && product < 2147483648.0 ? static_cast<std::int32_t>(product) : INT32_MIN;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(truncated));
}

TEST(SamplePasses, TheMixInIsEachSamplesSumRoundedOnce)
{
    Dice dice(27u);
    static const float Gains[] = {0.052f, -0.3f, 1.0f, 0.0f, -0.0f, 3.0e38f};
    for (int round = 0; round < 400; ++round) {
        const auto count = static_cast<std::int32_t>(dice.below(70));
        const float gain = Gains[dice.below(6)];
        std::vector<float> mix(static_cast<std::size_t>(count) + 1, 7.0f);
        std::vector<float> track(static_cast<std::size_t>(count));
        for (std::int32_t i = 0; i < count; ++i) {
            mix[static_cast<std::size_t>(i)] = randomSample(dice);
            track[static_cast<std::size_t>(i)] = randomSample(dice);
        }
        const std::vector<float> before = mix;
        mixSamplesInto(mix.data(), track.data(), count, gain);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const auto want = static_cast<float>(static_cast<double>(before[k]) + static_cast<double>(gain) * track[k]);
            // NaN has no one bit pattern that the sum must keep.
            if (want != want) {
                ASSERT_NE(mix[k], mix[k]) << "sample " << i;
                continue;
            }
            ASSERT_TRUE(sameBits(mix[k], want)) << "sample " << i << " of " << count << ": " << exact(before[k])
                                                << " + " << exact(gain) << " x " << exact(track[k]);
        }
        ASSERT_TRUE(sameBits(mix.back(), 7.0f)) << "written past " << count << " samples";
    }
}

TEST(SamplePasses, TheMixInOverSilenceIsTheMixInOverZeros)
{
    Dice dice(29u);
    static const float Gains[] = {0.052f, -0.3f, 1.0f, 0.0f, -0.0f, 3.0e38f};
    for (int round = 0; round < 400; ++round) {
        const auto count = static_cast<std::int32_t>(dice.below(70));
        const float gain = Gains[dice.below(6)];
        std::vector<float> track(static_cast<std::size_t>(count));
        for (float& sample : track) {
            sample = randomSample(dice);
        }
        std::vector<float> overZeros(static_cast<std::size_t>(count), 0.0f);
        mixSamplesInto(overZeros.data(), track.data(), count, gain);
        std::vector<float> overSilence(static_cast<std::size_t>(count) + 1, std::numeric_limits<float>::quiet_NaN());
        overSilence.back() = 7.0f;
        mixSamplesIntoSilence(overSilence.data(), track.data(), count, gain);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            if (overZeros[k] != overZeros[k]) {
                ASSERT_NE(overSilence[k], overSilence[k]) << "sample " << i;
                continue;
            }
            ASSERT_TRUE(sameBits(overSilence[k], overZeros[k]))
                << "sample " << i << " of " << count << ": " << exact(gain) << " x " << exact(track[k]);
        }
        ASSERT_TRUE(sameBits(overSilence.back(), 7.0f)) << "written past " << count << " samples";
    }
}

TEST(SamplePasses, EveryWordOfATileIsItsSampleTruncatedWithItsLowSixteenBitsKept)
{
    Dice dice(28u);
    std::vector<float> mix;
    // Short tiles, which leave every remainder of the lanes, then tiles up
    // to the render's own size.
    for (int round = 0; round < 460; ++round) {
        const auto frames = static_cast<std::int32_t>(round < 400 ? dice.below(40) : dice.below(2049));
        const auto first = static_cast<std::int32_t>(dice.below(1000));
        mix.resize(2 * static_cast<std::size_t>(frames));
        for (float& sample : mix) {
            sample = randomSample(dice);
        }
        const std::int16_t guard = 0x5A5A;
        std::int16_t* const words = const_cast<std::int16_t*>(pcmWords());
        words[2 * (first + frames)] = guard;
        convertFramesToPcm16(mix.data(), first, frames);
        for (std::int32_t i = 0; i < 2 * frames; ++i) {
            ASSERT_EQ(pcmWords()[2 * first + i], wordOf(mix[static_cast<std::size_t>(i)]))
                << "sample " << i << " of " << 2 * frames << ": " << exact(mix[static_cast<std::size_t>(i)]);
        }
        ASSERT_EQ(pcmWords()[2 * (first + frames)], guard) << "written past " << frames << " frames";
    }
    std::memset(const_cast<std::int16_t*>(pcmWords()), 0, 4 * 3100);
}

} // namespace
