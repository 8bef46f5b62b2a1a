// A note's pitch, the phase wrap that keeps the voice in [-0.5, 0.5), and
// the per-frame factors of the two envelope classes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "synth/note_pitch.h"
#include "synth/voice.h"
#include "synth_test_helpers.h"

namespace {

using synth_test::sameBits;

constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();

// Notes at or below 0 all give the base increment. Above it the steps accumulate their rounding:
// from 42 to 54 the increment goes from 0.004212935 to 0.0084258737, slightly more than the
// double, 0.00842587. A formula that doubles exactly over each octave would therefore fail here.
TEST(NoteIncrement, EachSemitoneIsOneStepRoundedToSingleFromTheBase)
{
    struct Case {
        std::int32_t note;
        float increment;
    };
    const Case cases[] = {
        {Lowest, 0.00037237367359921336f},
        {-1, 0.00037237367359921336f},
        {0, 0.00037237367359921336f},
        {1, 0.0003945161879528314f},
        {40, 0.003753298195078969f},
        {42, 0.004212934989482164f},
        {54, 0.008425873704254627f},
        {58, 0.010615937411785126f},
        {64, 0.01501320768147707f},
        {69, 0.020040234550833702f},
        {73, 0.025249117985367775f},
        {125, 0.5089914798736572f},
        {128, 0.6052963733673096f},
        {254, 876.5679931640625f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_TRUE(sameBits(noteIncrement(c.note), c.increment));
    }
}

// The first row tells truncation from a floor: -1.7 + 0.5 is -1.2, which truncates to -1 but
// floors to -2. From -0.5 up the sum is not negative, so the two agree there.
TEST(RoundHalfUp, TruncatesTheDoubleSumOfXAndOneHalfTowardZero)
{
    struct Case {
        float x;
        double whole;
    };
    const Case cases[] = {
        {-1.7f, -1.0},       // toward zero, not down
        {-1.5f, -1.0},
        {-0.5f, 0.0},        // the lowest phase the wrap sees
        {-0.4f, 0.0},
        {0.0f, 0.0},
        {0.49999997f, 0.0},  // the sum rounded to single would reach 1
        {0.5f, 1.0},
        {1.5f, 2.0},
        {2.5f, 3.0},         // half up, not to even
        {876.568f, 877.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(synth_test::exact(c.x));
        // Compared by value, so a zero of either sign passes.
        EXPECT_EQ(roundHalfUp(c.x), c.whole);
    }
}

// The rows 9 and 10 pin the boundary, and the extreme and negative numbers show that no channel
// falls outside the two classes.
TEST(EnvelopeClass, ChannelsBelowTenKeepTheirPitchAndTenAndAboveLetItFall)
{
    struct Case {
        std::int32_t channel;
        float pitchMultiplier;
        float amplitudeDecay;
    };
    const float steady = 1.0f;
    // These factors compound frame by frame: after 10,000 frames the slower decay leaves about
    // 0.37 of the amplitude, the fast one about 0.007.
    const float decay = 0.9998999834060669f;
    const float falling = 0.9998999834060669f;
    const float fastDecay = 0.9994999766349792f;
    const Case cases[] = {
        {Lowest, steady, decay}, {-1, steady, decay},       {0, steady, decay},
        {1, steady, decay},      {9, steady, decay},        {10, falling, fastDecay},
        {11, falling, fastDecay}, {16, falling, fastDecay}, {Highest, falling, fastDecay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        const EnvelopeClass envelope = envelopeClassOf(c.channel);
        EXPECT_TRUE(sameBits(envelope.pitchMultiplier, c.pitchMultiplier));
        EXPECT_TRUE(sameBits(envelope.amplitudeDecay, c.amplitudeDecay));
    }
}

// The increment is scaled before it is added, as the falling first frame shows: its phase is
// already 0.02003823, not 0.02004023. The wrap then takes away the rounded number of cycles. For
// 0.4 + 876.568 = 876.968, rounding half up gives 877 and leaves about -0.032, so one step covers
// hundreds of cycles.
TEST(PhaseWrap, ThePhaseAdvancesByTheScaledIncrementAndWrapsIntoTheHalfOpenCycle)
{
    struct Case {
        const char* name;
        std::int32_t channel; // chooses the envelope class
        float phase;
        float increment;
        float phaseAfter;
        float incrementAfter;
    };
    // The row 0.3 + 0.2 needs the sum rounded to single before the wrap: the two floats add up to
    // slightly more than 0.5, which single precision rounds to 0.5 and the wrap turns into exactly
    // -0.5.
    const Case cases[] = {
        {"first frame of note 69", 1, 0.0f, 0.020040234550833702f, 0.020040234550833702f,
         0.020040234550833702f},
        {"first frame of note 69, falling pitch", 12, 0.0f, 0.020040234550833702f, 0.02003823034465313f,
         0.02003823034465313f},
        {"exactly 0.5 wraps to -0.5", 1, 0.25f, 0.25f, -0.5f, 0.25f},
        {"a sum rounded to 0.5 wraps to -0.5", 1, 0.3f, 0.2f, -0.5f, 0.2f},
        {"just below 0.5 stays", 1, 0.49999997f, 0.0f, 0.49999997f, 0.0f},
        {"-0.5 stays", 1, -0.5f, 0.0f, -0.5f, 0.0f},
        {"past 0.5 by less than a cycle", 1, 0.4f, 0.3f, -0.2999999523162842f, 0.3f},
        {"a hold after a rest stays at 0", 12, 0.0f, 0.0f, 0.0f, 0.0f},
        {"hundreds of cycles in one frame", 1, 0.4f, 876.5679931640625f, -0.031982421875f, 876.5679931640625f},
        {"hundreds of cycles, falling pitch", 12, -0.5f, 876.5679931640625f, -0.0196533203125f,
         876.4803466796875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Voice voice;
        voice.phase = c.phase;
        voice.increment = c.increment;
        // Neither 0 nor 1, so a decay factor applied by mistake would change it and show in the
        // last check.
        voice.amplitude = 0.75f;
        advancePhase(voice, envelopeClassOf(c.channel));
        EXPECT_TRUE(sameBits(voice.phase, c.phaseAfter));
        EXPECT_TRUE(sameBits(voice.increment, c.incrementAfter));
        EXPECT_TRUE(sameBits(voice.amplitude, 0.75f)) << "the wrap leaves the envelope alone";
    }
}

} // namespace
