// The sines in lanes against the C library's, on every path this processor
// runs: each path's own double within its bound of the C library's, for any
// count of arguments, tails included, the sign of zero, and each lane on its
// own whatever its neighbours; the rounded forms giving the C library's very
// singles, above all where a sine lies next to the midpoint between two
// singles; and the instruments' values over blocks of frames against their
// values frame by frame. Seeded, so the cases are the same on every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

#include "support/exact_float.h"
#include "sound/float_bits.h"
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
    const auto ia = static_cast<std::int64_t>(bitsOf(a));
    const auto ib = static_cast<std::int64_t>(bitsOf(b));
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

TEST_P(SineLanes, EachLaneIsWithinThePathsBoundOfTheCLibrarysWhateverItsNeighboursAndTheCount)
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
            ASSERT_LE(ulpsApart(got, want), sineErrorUnits(path))
                << exact(got) << " where the C library gives " << exact(want);
            // The same on its own as among the others.
            double alone;
            sinesOn(path, &x[i], &alone, 1);
            ASSERT_EQ(bitsOf(alone), bitsOf(got));
        }
    }
}

// What the rounded forms must give: the C library's sine, rounded as the
// formula rounds it.
float librarySingle(double x)
{
    return static_cast<float>(std::sin(x));
}

float libraryDifference(float minuend, double x)
{
    return static_cast<float>(static_cast<double>(minuend) - std::sin(x));
}

// Checks both rounded forms on `path` against the C library's over the
// arguments, in calls of every count from 1 to 40 in turn, so that every
// argument also goes through the tail's lanes. Counts how often the path's
// own double would have rounded otherwise.
struct RoundedCheck {
    std::int32_t otherwise = 0;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
};

RoundedCheck checkRoundedForms(SinePath path, const std::vector<double>& x, const std::vector<float>& minuend)
{
    RoundedCheck check;
    const auto total = static_cast<std::int32_t>(x.size());
    std::vector<float> rounded(x.size() + 1);
    std::vector<float> differences(x.size() + 1);
    std::vector<double> own(x.size());
    sinesOn(path, x.data(), own.data(), total);
    std::int32_t count = 1;
    for (std::int32_t begin = 0; begin < total; begin += count, count = count % 40 + 1) {
        const std::int32_t n = std::min(count, total - begin);
        rounded[begin + n] = differences[begin + n] = 12345.0f;
        roundedSinesOn(path, &x[begin], &rounded[begin], n);
        roundedSineDifferencesOn(path, &minuend[begin], &x[begin], &differences[begin], n);
        if (rounded[begin + n] != 12345.0f || differences[begin + n] != 12345.0f) {
            check.result = ::testing::AssertionFailure() << "written past a count of " << n;
            return check;
        }
    }
    for (std::size_t i = 0; i < x.size(); ++i) {
        const float wantSine = librarySingle(x[i]);
        const float wantDifference = libraryDifference(minuend[i], x[i]);
        if (!wave_test::sameBits(rounded[i], wantSine) || !wave_test::sameBits(differences[i], wantDifference)) {
            check.result = ::testing::AssertionFailure()
                           << sinePathName(path) << ", sin(" << exact(x[i]) << "): " << exact(rounded[i])
                           << " where the C library gives " << exact(wantSine) << "; " << exact(minuend[i])
                           << " less it: " << exact(differences[i]) << " where the C library gives "
                           << exact(wantDifference);
            return check;
        }
        check.otherwise += !wave_test::sameBits(static_cast<float>(own[i]), wantSine);
        check.otherwise += !wave_test::sameBits(static_cast<float>(minuend[i] - own[i]), wantDifference);
    }
    return check;
}

TEST_P(SineLanes, TheRoundedFormsGiveTheCLibrarysSinglesWhateverTheCount)
{
    const SinePath path = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    Dice dice(7u);
    std::vector<double> x(20000);
    std::vector<float> minuend(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = randomArgument(dice);
        minuend[i] = static_cast<float>(dice.within(-1.0, 1.0));
    }
    EXPECT_TRUE(checkRoundedForms(path, x, minuend).result);
}

// The midpoint between the single `low` and the next one up, exactly.
double midpointAbove(float low)
{
    return 0.5 * (static_cast<double>(low) + static_cast<double>(std::nextafter(low, 2.0f)));
}

// The doubles from 8 below `centre` to 8 above it.
void addNeighbours(std::vector<double>& x, double centre)
{
    double next = centre;
    for (int step = 0; step < 8; ++step) {
        next = std::nextafter(next, -2.0);
    }
    for (int step = 0; step <= 16; ++step) {
        x.push_back(next);
        next = std::nextafter(next, 2.0);
    }
}

// Arguments whose sine lies within a few units of the double of a midpoint
// between two singles, on either side of it and now and then on it: a
// single of any magnitude from 2^-30 to 1, its midpoint, the arcsine of that
// and the doubles next to it. Their minuends are singles at random.
void argumentsWhoseSinesLieNextToMidpoints(Dice& dice, std::vector<double>& x, std::vector<float>& minuend)
{
    for (int i = 0; i < 2000; ++i) {
        const double magnitude = std::ldexp(dice.within(0.5, 1.0), -static_cast<int>(dice.below(31)));
        const double mid = midpointAbove(static_cast<float>(dice.below(2) == 0 ? magnitude : -magnitude));
        if (std::fabs(mid) < 1.0) {
            addNeighbours(x, std::asin(mid));
        }
    }
    minuend.resize(x.size());
    for (float& m : minuend) {
        m = static_cast<float>(dice.within(-1.0, 1.0));
    }
}

// Arguments whose sine, taken from its minuend, lies next to a midpoint: a
// minuend, a midpoint of singles from 2^-20 to 1/2 in magnitude, the
// arcsine of the sine that leaves it, and the doubles next to that, all of
// them with the same minuend.
void differencesThatLieNextToMidpoints(Dice& dice, std::vector<double>& x, std::vector<float>& minuend)
{
    for (int i = 0; i < 2000; ++i) {
        const auto m = static_cast<float>(dice.within(-1.0, 1.0));
        const double magnitude = std::ldexp(dice.within(0.5, 1.0), -static_cast<int>(dice.below(20)));
        const double mid = midpointAbove(static_cast<float>(dice.below(2) == 0 ? magnitude : -magnitude));
        const double sine = m - mid;
        if (std::fabs(sine) < 1.0) {
            addNeighbours(x, std::asin(sine));
            minuend.resize(x.size(), m);
        }
    }
}

TEST_P(SineLanes, NextToAMidpointOfSinglesTheRoundedFormsGiveTheCLibrarys)
{
    const SinePath path = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    Dice dice(20270101u);
    std::vector<double> x;
    std::vector<float> minuend;
    argumentsWhoseSinesLieNextToMidpoints(dice, x, minuend);
    differencesThatLieNextToMidpoints(dice, x, minuend);
    const RoundedCheck check = checkRoundedForms(path, x, minuend);
    EXPECT_TRUE(check.result);
    if (path != SinePath::Scalar) {
        // The cases reach singles that the path's own doubles would change.
        EXPECT_GT(check.otherwise, 0) << sinePathName(path);
    }
    std::cout << sinePathName(path) << ": " << x.size() << " arguments, each in both forms; the path's own double "
              << "would have rounded otherwise in " << check.otherwise << "\n";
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

// The block whose frames have these phases and draws (0 to 32767), at
// amplitude 1.
struct DrawnBlock {
    VoiceBlock voice;
    std::uint32_t draws[BlockFrames];
};

void setFrame(DrawnBlock& block, std::int32_t f, float phase, std::uint32_t draw)
{
    block.voice.phase[f] = phase;
    block.draws[f] = draw;
    randomState = stateBeforeDraw(draw);
    block.voice.noise[f] = randomUnit();
    block.voice.amplitude[f] = 1.0f;
}

// Phases across the cycle and its edges, and noise draws across their range.
DrawnBlock randomBlock(Dice& dice)
{
    DrawnBlock block;
    for (std::int32_t f = 0; f < BlockFrames; ++f) {
        static const float edges[] = {-0.5f, -0.0f, 0.0f, 1.0e-45f, 0.19999998807907104f, 0.20000000298023224f,
                                      0.49999997f, -0.49999997f, 0.25f, -0.25f};
        const float phase = dice.below(5) == 0 ? edges[dice.below(10)] : static_cast<float>(dice.within(-0.5, 0.5));
        setFrame(block, f, phase, dice.below(32768));
    }
    return block;
}

// The instrument over the block against its value frame by frame. The C
// library's sine is the definition; on the scalar path the two must agree
// by construction, on the others because each lane in doubt takes it.
template <class Instrument> ::testing::AssertionResult blockMatchesFrames(const DrawnBlock& block)
{
    float values[BlockFrames];
    Instrument::values(block.voice, values, BlockFrames);
    for (std::int32_t f = 0; f < BlockFrames; ++f) {
        // The frame's own draw comes next, as it came to the voice.
        randomState = stateBeforeDraw(block.draws[f]);
        float amplitude = 1.0f;
        const float want = Instrument::value(block.voice.phase[f], amplitude);
        if (!wave_test::sameBits(values[f], want)) {
            return ::testing::AssertionFailure() << "phase " << exact(block.voice.phase[f]) << ", noise "
                                                 << exact(block.voice.noise[f]) << ": " << exact(values[f])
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
        ASSERT_TRUE(blockMatchesFrames<waveform::PlainSine>(randomBlock(dice))) << "plain sine";
        ASSERT_TRUE(blockMatchesFrames<waveform::RoundedSaw>(randomBlock(dice))) << "channel 0";
        ASSERT_TRUE(blockMatchesFrames<waveform::ModulatedSine>(randomBlock(dice))) << "channel 1";
        ASSERT_TRUE(blockMatchesFrames<waveform::Pulse>(randomBlock(dice))) << "channel 2";
        ASSERT_TRUE(blockMatchesFrames<waveform::SineOfSine>(randomBlock(dice))) << "channel 3";
        ASSERT_TRUE(blockMatchesFrames<waveform::JitteredSine>(randomBlock(dice))) << "channel 10";
        ASSERT_TRUE(blockMatchesFrames<waveform::PositiveNoise>(randomBlock(dice))) << "channel 11";
    }
}

// Channel 11's values in the render in time order come from a table of the
// sines of the 32,768 draws: each of them, in the order drawn, against the
// value frame by frame.
TEST(NoiseSines, ChannelElevenTakesInTimeWhatItGivesFrameByFrameForEveryDraw)
{
    for (std::uint32_t first = 0; first < 32768; first += BlockFrames) {
        DrawnBlock block;
        const std::int32_t count = std::min<std::int32_t>(BlockFrames, 32768 - first);
        for (std::int32_t f = 0; f < count; ++f) {
            setFrame(block, f, 0.0f, first + f);
        }
        float values[BlockFrames];
        waveform::PositiveNoise::valuesInTime(block.voice, values, count);
        for (std::int32_t f = 0; f < count; ++f) {
            randomState = stateBeforeDraw(block.draws[f]);
            float amplitude = 1.0f;
            ASSERT_TRUE(wave_test::sameBits(values[f], waveform::PositiveNoise::value(0.0f, amplitude)))
                << "draw " << first + f << ": " << exact(values[f]);
        }
    }
}

// Two frames of channel 10 whose sine the C library gives next to a
// midpoint between two singles, and SLEEF's on the other side of it (the
// first exactly on it): found among the sines of thousands of random songs.
TEST_P(SineLanes, ChannelTensSinesNextToAMidpointRoundAsTheCLibrarys)
{
    const SinePath path = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    const wave_test::SinePathInUse inUse(path);
    struct Frame {
        float phase;
        std::uint32_t draw;
        double radians; ///< where the phase and the draw's push take the sine
    };
    const Frame frames[] = {
        {-0x1.0fe58p-2f, 7734, -0x1.a50d3837a9p+0},
        {-0x1.d72ac8p-3f, 5438, -0x1.6dce2381b77e6p+0},
    };
    Dice dice(3u);
    DrawnBlock block = randomBlock(dice);
    for (std::int32_t i = 0; i < 2; ++i) {
        const Frame& frame = frames[i];
        setFrame(block, 100 * i + 7, frame.phase, frame.draw);
        ASSERT_EQ(waveform::JitteredSine::radians(frame.phase, block.voice.noise[100 * i + 7]), frame.radians);
        if (path == SinePath::Avx512 || path == SinePath::Avx2 || path == SinePath::Sse2) {
            double own;
            sinesOn(path, &frame.radians, &own, 1);
            EXPECT_NE(static_cast<float>(own), librarySingle(frame.radians)) << "SLEEF's own double rounds otherwise";
        }
    }
    EXPECT_TRUE(blockMatchesFrames<waveform::JitteredSine>(block));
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
