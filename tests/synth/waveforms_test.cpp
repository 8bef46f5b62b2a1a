// The instruments: the value of one frame by channel number and phase, the
// amplitude floor of channel 1, and which instruments draw noise.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "synth/channel_waveform.h"
#include "synth/random_source.h"
#include "synth_test_helpers.h"

namespace {

using synth_test::exact;
using synth_test::sameBits;
using synth_test::stateAfterDraws;

// The two ends of the channel number's type. Both are put through channelWaveform as ordinary
// channels, so its choice of instrument has to work for every 32-bit value.
constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();

// Generator states whose next draw is 0 and 32767.
constexpr std::uint32_t BeforeDrawZero = 0x2170F641u;
// A step is state * 214013 + 2531011 modulo 2^32, and the draw is bits 16 to 30 of the new state.
// BeforeDrawZero steps to 0x80000000, whose set top bit is not part of the draw, hence 0; this one
// steps to 0xFFFFFFFF, hence 32767.
constexpr std::uint32_t BeforeDrawTop = 0xE7BDC4ECu;

class Waveforms : public ::testing::Test {
protected:
    // The generator state is a global that each draw advances, so without this reset a test's
    // draws would depend on which tests ran before it.
    void SetUp() override { randomState = 1; }
};

// Calls the instrument as the renderer does and checks that it neither
// touched the amplitude nor drew noise.
float valueWithoutSideEffects(std::int32_t channel, float phase)
{
    // Not zero, and large enough to matter: channel 1's rise of 0.00001 still shows in a single at
    // 0.5, which would become 0.5000100135803223.
    float amplitude = 0.5f;
    // Comparing the state catches even a single draw: the multiplier and the increment are both
    // odd, so no state steps to itself.
    const std::uint32_t before = randomState;
    const float value = channelWaveform(channel, phase, amplitude);
    // EXPECT and not ASSERT, because the fatal macros return without a value and this function
    // returns a float.
    EXPECT_TRUE(sameBits(amplitude, 0.5f)) << "channel " << channel;
    EXPECT_EQ(randomState, before) << "channel " << channel;
    return value;
}

// Channels 1, 10 and 11 are left to the tests below, since they would fail the helper's checks on
// amplitude or noise.
TEST_F(Waveforms, TheToneInstrumentsGiveTheirValueAtEachPhase)
{
    struct Case {
        const char* name;
        float phase;
        float plainSine;
        float channel0;
        float channel2;
        float channel3;
    };
    // For phase 0.1 the plain sine is sin(0.2 pi) = 0.58779, channel 0 is sin(0.2) = 0.19867 and
    // channel 3 is the sine of the plain sine, sin(0.58779) = 0.55452. The values are compared bit
    // for bit, so each literal needs enough digits to name its single exactly.
    const Case cases[] = {
        {"phase 0", 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
        {"phase -0.5: pi held in single leaves the sine off 0", -0.5f, 8.742277657347586e-08f,
         -0.8414709568023682f, 1.0f, 8.742277657347586e-08f},
        {"phase 0.25", 0.25f, 1.0f, 0.4794255495071411f, -1.0f, 0.8414709568023682f},
        {"phase -0.25", -0.25f, -1.0f, -0.4794255495071411f, 1.0f, -0.8414709568023682f},
        {"phase just below 0.5", 0.49999997f, 1.5099580252808664e-07f, 0.8414709568023682f, -1.0f,
         1.5099580252808664e-07f},
        {"phase 0.1", 0.1f, 0.5877852439880371f, 0.19866932928562164f, 1.0f, 0.5545193552970886f},
        {"phase 0.3414", 0.3414f, 0.8395818471908569f, 0.6309677362442017f, -1.0f, 0.7443639636039734f},
        {"phase -0.3414", -0.3414f, -0.8395818471908569f, -0.6309677362442017f, 1.0f, -0.7443639636039734f},
        {"the last single phase of the pulse's +1", 0.19999998807907104f, 0.9510564804077148f,
         0.3894183337688446f, 1.0f, 0.8140295743942261f},
        {"the single nearest 0.2 lies above it: -1", 0.20000000298023224f, 0.9510565400123596f,
         0.3894183337688446f, -1.0f, 0.8140296339988708f},
        {"the inner sine of channel 3 rounded to single matters", -0.19873234629631042f,
         -0.9485651254653931f, -0.38708192110061646f, 1.0f, -0.8125800490379333f},
        {"phase 0.4977480173110962", 0.4977480173110962f, 0.014149106107652187f, 0.8390289545059204f, -1.0f,
         0.014148633927106857f},
    };
    // Every number without an instrument of its own must fall back to the plain sine, negative
    // ones included, so a table indexed by channel would need a range check first.
    const std::int32_t plainSineChannels[] = {4, 5, 6, 7, 8, 9, 12, 13, 14, 15, 16, 17, Highest, -1, Lowest};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(sameBits(valueWithoutSideEffects(0, c.phase), c.channel0)) << "channel 0";
        EXPECT_TRUE(sameBits(valueWithoutSideEffects(2, c.phase), c.channel2)) << "channel 2";
        EXPECT_TRUE(sameBits(valueWithoutSideEffects(3, c.phase), c.channel3)) << "channel 3";
        for (std::int32_t channel : plainSineChannels) {
            EXPECT_TRUE(sameBits(valueWithoutSideEffects(channel, c.phase), c.plainSine)) << "channel " << channel;
        }
    }
}

TEST_F(Waveforms, ChannelOneIsAnOddPhaseModulatedSineThatJumpsAtTheWrap)
{
    struct Case {
        const char* name;
        float phase;
        float value;
    };
    const Case cases[] = {
        {"phase 0", 0.0f, 0.0f},
        {"phase 0.25", 0.25f, -1.169762372970581f},
        {"phase 0.1", 0.1f, 0.2974154055118561f},
        {"near the minimum", 0.3414f, -1.7076228857040405f},
        {"at 0.2, below", 0.19999998807907104f, -0.5679627060890198f},
        {"at 0.2, above", 0.20000000298023224f, -0.5679629445075989f},
        {"the inner sine rounded to single matters", -0.19873234629631042f, 0.5522379875183105f},
        {"the detune held in double matters", 0.4977480173110962f, -0.5624635815620422f},
        {"just before the wrap", 0.49999997f, -0.5386276245117188f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float amplitude = 0.5f;
        EXPECT_TRUE(sameBits(channelWaveform(1, c.phase, amplitude), c.value));
        if (c.phase == 0.0f) {
            continue; // the wrap never leaves a negative zero
        }
        // The call above has already raised the amplitude, so it is set back to give both phases
        // the same start.
        amplitude = 0.5f;
        EXPECT_TRUE(sameBits(channelWaveform(1, -c.phase, amplitude), -c.value)) << "at the negated phase";
    }
    // The wrap turns 0.5 into -0.5, so -0.5 occurs without a positive counterpart and is checked
    // apart from the table. From 0.49999997 to here the value jumps from -0.5386 to +0.5386.
    float amplitude = 0.5f;
    EXPECT_TRUE(sameBits(channelWaveform(1, -0.5f, amplitude), 0.5386276245117188f)) << "just after the wrap";
}

TEST_F(Waveforms, ChannelOneRaisesTheAmplitudeOncePerCallAndNoOtherChannelTouchesIt)
{
    struct Case {
        float before;
        float after;
    };
    // The sum is formed in double and rounded once to single: 0 gives the single nearest 0.00001,
    // and 0.5 gives 0.5000100135803223.
    const Case cases[] = {
        {0.0f, 9.999999747378752e-06f},
        {0.1f, 0.10001000016927719f},
        {0.5f, 0.5000100135803223f},
        {1.0f, 1.0000100135803223f},
        {1.62124638336536e-06f, 1.1621246812865138e-05f}, // 0.00001 held in single would land lower
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(exact(c.before));
        float amplitude = c.before;
        channelWaveform(1, 0.25f, amplitude);
        EXPECT_TRUE(sameBits(amplitude, c.after));
        const float once = amplitude;
        // Phase 0, where the instrument's value is 0, shows that the rise depends on neither the
        // phase nor the value.
        channelWaveform(1, 0.0f, amplitude);
        EXPECT_TRUE(sameBits(amplitude, static_cast<float>(once + 0.00001))) << "raised again by the second call";
        // Channels 10 and 11 advance the generator here, which does no harm as only the amplitude
        // is compared.
        for (std::int32_t channel : {0, 2, 3, 4, 10, 11, 12, -1}) {
            float untouched = c.before;
            channelWaveform(channel, 0.25f, untouched);
            EXPECT_TRUE(sameBits(untouched, c.before)) << "channel " << channel;
        }
    }
}

TEST_F(Waveforms, TheNoiseInstrumentsDrawExactlyOneValuePerCall)
{
    struct Case {
        const char* name;
        std::int32_t channel;
        float phase;
        std::uint32_t stateBefore;
        float value;
    };
    // A draw d counts as d / 32767. State 1 steps to 2745024, whose draw is 41, so channel 11
    // gives sin(41 / 32767) = 0.00125126. Channel 10 adds a tenth of that fraction to its angle in
    // radians, so at phase 0 draw 32767 gives sin(0.1) = 0.09983.
    const Case cases[] = {
        {"channel 10, phase 0, first draw of the program", 10, 0.0f, 1u, 0.00012512589455582201f},
        {"channel 10, phase 0, draw 32767", 10, 0.0f, BeforeDrawTop, 0.0998334139585495f},
        {"channel 10, phase -0.5, draw 32767", 10, -0.5f, BeforeDrawTop, -0.09983333200216293f},
        {"channel 10, phase 0.25, draw 0", 10, 0.25f, BeforeDrawZero, 1.0f},
        {"channel 11, draw 0", 11, 0.0f, BeforeDrawZero, 0.0f},
        {"channel 11, draw 32767", 11, 0.25f, BeforeDrawTop, 0.8414709568023682f},
        {"channel 11 ignores the phase", 11, -0.5f, BeforeDrawTop, 0.8414709568023682f},
        {"channel 11, first draw of the program", 11, 0.3f, 1u, 0.0012512585381045938f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        randomState = c.stateBefore;
        float amplitude = 0.0f; // the draw happens also where nothing is heard
        EXPECT_TRUE(sameBits(channelWaveform(c.channel, c.phase, amplitude), c.value));
        // The expected state comes from the test helpers' own copy of the step, so no draw and a
        // second draw would both fail here.
        EXPECT_EQ(randomState, stateAfterDraws(c.stateBefore, 1));
        EXPECT_TRUE(sameBits(amplitude, 0.0f));
    }
}

TEST_F(Waveforms, ChannelElevenIsNeverNegative)
{
    // Whatever the phase, also where the tone instruments go negative.
    for (float phase : {-0.5f, -0.25f, -0.0001f}) {
        // The state is not reset between phases, so the three runs take 3000 successive draws from
        // state 1. Each angle lies from 0 to 1 radian, where the sine is not negative.
        for (int i = 0; i < 1000; ++i) {
            float amplitude = 1.0f;
            ASSERT_GE(channelWaveform(11, phase, amplitude), 0.0f) << "phase " << exact(phase) << ", call " << i;
        }
    }
}

} // namespace
