// The sines in lanes against the C library's, on every path this processor
// runs: any count of arguments, tails included; the sign of zero; each lane
// on its own, whatever its neighbours; and the instruments' values over
// blocks of frames against their values frame by frame. Seeded, so the
// cases are the same on every run.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "support/exact_float.h"
#include "support/sine_paths.h"
#include "synth/random_source.h"
#include "synth/sine_lanes.h"
#include "synth/voice_block.h"
#include "synth/waveforms.h"

namespace {

using wave_test::exact;

// Its own generator, so that the cases do not depend on the standard library.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return state_ >> 11;
    }
    /// Uniform in [low, high).
    double within(double low, double high) { return low + (high - low) * (next() * 0x1.0p-53); }
    std::uint32_t below(std::uint32_t count) { return static_cast<std::uint32_t>(next() % count); }

private:
    std::uint64_t state_;
};

// Units in the last place between two doubles of the same sign.
std::uint64_t ulpsApart(double a, double b)
{
    const auto ia = std::bit_cast<std::int64_t>(a);
    const auto ib = std::bit_cast<std::int64_t>(b);
    return ia > ib ? static_cast<std::uint64_t>(ia - ib) : static_cast<std::uint64_t>(ib - ia);
}

// Arguments as the instruments give them, and their edges: zeros of both
// signs, the smallest numbers, the turns of the sine, the ends of the range.
double randomArgument(Dice& dice)
{
    static const double edges[] = {
        0.0,     -0.0,    std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
        1.0e-300, 1.0e-8, 1.5707963267948966, -1.5707963267948966, 3.1415926535897931, -3.1415927410125732,
        6.2831854820251465, -6.2831854820251465, 1.0, 14.999999999999998, -14.999999999999998, 0.1,
    };
    switch (dice.below(4)) {
    case 0:
        return edges[dice.below(sizeof edges / sizeof edges[0])];
    case 1:
        return dice.within(-1.0, 1.0) * std::ldexp(1.0, -static_cast<int>(dice.below(60)));
    case 2:
        return static_cast<float>(dice.within(-6.3, 6.3)); // a single, widened
    default:
        return dice.within(-15.0, 15.0);
    }
}

class SineLanes : public ::testing::TestWithParam<SinePath> {};

TEST_P(SineLanes, EachLaneIsWithinOneUnitOfTheCLibrarysWhateverItsNeighboursAndTheCount)
{
    const SinePath path = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    Dice dice(20261225u);
    std::vector<double> x;
    std::vector<double> out;
    for (int batch = 0; batch < 4000; ++batch) {
        // Short counts above all, where the tail goes through padded lanes.
        const std::int32_t count = batch % 4 == 0 ? static_cast<std::int32_t>(dice.below(700))
                                                  : static_cast<std::int32_t>(dice.below(20));
        x.resize(static_cast<std::size_t>(count));
        out.assign(static_cast<std::size_t>(count) + 1, 12345.0);
        for (double& argument : x) {
            argument = randomArgument(dice);
        }
        sinesOn(path, x.data(), out.data(), count);
        ASSERT_EQ(out.back(), 12345.0) << "written past the count " << count;
        for (std::int32_t i = 0; i < count; ++i) {
            const double want = std::sin(x[i]);
            const double got = out[i];
            SCOPED_TRACE(::testing::Message() << sinePathName(path) << ", sin(" << exact(x[i]) << ")");
            ASSERT_EQ(std::signbit(got), std::signbit(want)) << exact(got);
            ASSERT_LE(ulpsApart(got, want), 1u) << exact(got) << " where the C library gives " << exact(want);
            // The same on its own as among the others.
            double alone;
            sinesOn(path, &x[i], &alone, 1);
            ASSERT_EQ(std::bit_cast<std::uint64_t>(alone), std::bit_cast<std::uint64_t>(got));
        }
    }
}

// The rounded forms round the path's own sine, the difference taken first.
TEST_P(SineLanes, TheRoundedFormsRoundThePathsSine)
{
    const SinePath path = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    const wave_test::SinePathInUse inUse(path);
    Dice dice(7u);
    std::vector<double> x(1000);
    std::vector<float> minuend(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = randomArgument(dice);
        minuend[i] = static_cast<float>(dice.within(-1.0, 1.0));
    }
    std::vector<double> sines(x.size());
    sinesOn(path, x.data(), sines.data(), static_cast<std::int32_t>(x.size()));
    std::vector<float> rounded(x.size());
    std::vector<float> differences(x.size());
    roundedSines(x.data(), rounded.data(), static_cast<std::int32_t>(x.size()));
    roundedSineDifferences(minuend.data(), x.data(), differences.data(), static_cast<std::int32_t>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_TRUE(wave_test::sameBits(rounded[i], static_cast<float>(sines[i]))) << exact(x[i]);
        ASSERT_TRUE(wave_test::sameBits(differences[i], static_cast<float>(minuend[i] - sines[i]))) << exact(x[i]);
    }
}

// The generator state whose next draw is `draw` (0 to 32767): one step
// back from a state that holds it in bits 16 to 30.
std::uint32_t stateBeforeDraw(std::uint32_t draw)
{
    std::uint32_t inverse = RandomMultiplier; // right in 3 bits, then 6, 12, 24, 48
    for (int i = 0; i < 4; ++i) {
        inverse *= 2u - RandomMultiplier * inverse;
    }
    return (draw << 16) * inverse - RandomIncrement * inverse;
}

// Each instrument over blocks of frames against its value frame by frame,
// from phases across the cycle and its edges, and noise draws across their
// range. The C library's sine is the definition; on the scalar path the
// two must agree by construction, on the others wherever the lanes' sine
// rounds as the C library's does, which is everywhere here.
template <class Instrument> ::testing::AssertionResult blockMatchesFrames(Dice& dice)
{
    VoiceBlock block;
    std::uint32_t draws[BlockFrames];
    for (std::int32_t f = 0; f < BlockFrames; ++f) {
        static const float edges[] = {-0.5f, -0.0f, 0.0f, 1.0e-45f, 0.19999998807907104f, 0.20000000298023224f,
                                      0.49999997f, -0.49999997f, 0.25f, -0.25f};
        block.phase[f] = dice.below(5) == 0 ? edges[dice.below(10)] : static_cast<float>(dice.within(-0.5, 0.5));
        draws[f] = dice.below(32768);
        randomState = stateBeforeDraw(draws[f]);
        block.noise[f] = randomUnit();
        block.amplitude[f] = 1.0f;
    }
    float values[BlockFrames];
    Instrument::values(block, values, BlockFrames);
    for (std::int32_t f = 0; f < BlockFrames; ++f) {
        // The frame's own draw comes next, as it came to the voice.
        randomState = stateBeforeDraw(draws[f]);
        float amplitude = 1.0f;
        const float want = Instrument::value(block.phase[f], amplitude);
        if (!wave_test::sameBits(values[f], want)) {
            return ::testing::AssertionFailure() << "phase " << exact(block.phase[f]) << ", noise "
                                                 << exact(block.noise[f]) << ": " << exact(values[f])
                                                 << " where frame by frame gives " << exact(want);
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_P(SineLanes, EveryInstrumentGivesOverABlockWhatItGivesFrameByFrame)
{
    const SinePath path = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    const wave_test::SinePathInUse inUse(path);
    Dice dice(42u);
    for (int round = 0; round < 200; ++round) {
        ASSERT_TRUE(blockMatchesFrames<waveform::PlainSine>(dice)) << "plain sine";
        ASSERT_TRUE(blockMatchesFrames<waveform::RoundedSaw>(dice)) << "channel 0";
        ASSERT_TRUE(blockMatchesFrames<waveform::ModulatedSine>(dice)) << "channel 1";
        ASSERT_TRUE(blockMatchesFrames<waveform::Pulse>(dice)) << "channel 2";
        ASSERT_TRUE(blockMatchesFrames<waveform::SineOfSine>(dice)) << "channel 3";
        ASSERT_TRUE(blockMatchesFrames<waveform::JitteredSine>(dice)) << "channel 10";
        ASSERT_TRUE(blockMatchesFrames<waveform::PositiveNoise>(dice)) << "channel 11";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SineLanes, ::testing::ValuesIn(AllSinePaths), wave_test::sinePathTestName);

TEST(SineLanes, TheProgramTakesTheWidestPathThatRuns)
{
    for (const SinePath path : AllSinePaths) {
        if (canRunSinePath(path)) {
            EXPECT_EQ(activeSinePath(), path) << sinePathName(path);
            break;
        }
    }
    EXPECT_TRUE(canRunSinePath(SinePath::Scalar));
}

} // namespace
