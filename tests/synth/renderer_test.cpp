// The track renderer: which channels it accepts, what each step code writes,
// the frame step to the bit, and the noise it draws.
//
// renderTrack runs the post-processing chain before it returns, so what the
// step loop wrote is seen in one of two ways: in the frames before 3500,
// which no echo reaches, on channels without a filter; or by running the
// chain here over what the step loop must have written and comparing the
// whole finished track.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "effects/post_chain.h"
#include "sound/sound_buffers.h"
#include "support/recording_device.h"
#include "synth/channel_waveform.h"
#include "synth/random_source.h"
#include "synth/step_string.h"
#include "synth/track_renderer.h"
#include "synth_test_helpers.h"

namespace {

using synth_test::exact;
using synth_test::sameBits;
using synth_test::stateAfterDraws;

// The two ends of the channel type's range. Lowest must render and Highest must be refused, which
// shows that the channel check has an upper bound and no lower one.
constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();

// One step code covers one unit of 2756 frames. The 1440 units fill 3968640 frames, and the buffer
// holds 360 more that no step code reaches.
constexpr int UnitFrames = SND_UNIT_FRAMES;
constexpr int BufferFrames = SND_BUFFER_FRAMES;
// The first frame that an echo of frame 0 reaches.
constexpr int FirstEchoFrame = 3500;

// The left and right gains differ so that swapped sides show up in a comparison. MixGain acts only
// on what is added to the mix, so it never enters the expected track frames.
constexpr float MixGain = 0.6f;
constexpr float LeftGain = 0.7f;
constexpr float RightGain = 0.3f;

struct Envelope {
    float pitchMultiplier;
    float amplitudeDecay;
};
// The values are spelled out as the floats nearest to 0.9999 and 0.9995, because the comparisons
// are made to the bit and a rounder value held in a double would drift away.
constexpr Envelope SteadyPitch = {1.0f, 0.9998999834060669f};
constexpr Envelope FallingPitch = {0.9998999834060669f, 0.9994999766349792f};

using synth_test::Frame;
using synth_test::ReferenceVoice;

// One frame with the test gains.
Frame referenceFrame(std::int32_t channel, ReferenceVoice& voice, Envelope envelope)
{
    return synth_test::referenceFrame(channel, voice, envelope.pitchMultiplier, envelope.amplitudeDecay, LeftGain,
                                      RightGain);
}

// A note from its code on, for `frames` frames (through holds).
std::vector<Frame> referenceNote(std::int32_t channel, Envelope envelope, float increment, int frames,
                                 ReferenceVoice* voiceAfter = nullptr)
{
    // Each note starts from a fresh voice at full amplitude, which is also what a note code must
    // do in the renderer. The voice left at the end can be handed out, so a caller can go on from
    // the amplitude the note decayed to.
    ReferenceVoice voice;
    voice.increment = increment;
    voice.amplitude = 1.0f;
    std::vector<Frame> out;
    for (int f = 0; f < frames; ++f) {
        out.push_back(referenceFrame(channel, voice, envelope));
    }
    if (voiceAfter != nullptr) {
        *voiceAfter = voice;
    }
    return out;
}

std::vector<StepCode> codes(std::initializer_list<int> list)
{
    // Lets tests write codes as plain ints. The values used here lie between 0 and 255, where 0
    // holds, 127 rests, 255 ends the string and other values start a note.
    std::vector<StepCode> steps;
    for (int code : list) {
        steps.push_back(static_cast<StepCode>(code));
    }
    return steps;
}

// Renders with the test gains and returns what was printed.
std::string render(std::int32_t channel, const std::vector<StepCode>& steps)
{
    // The capture has to be closed by GetCapturedStdout before the next one starts, as googletest
    // allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    // Only a pointer is passed, without a length. The vector must therefore contain an end code or
    // at least 1440 codes, or the renderer would read past it. The vector must also outlive the
    // call.
    renderTrack({channel, steps.data(), MixGain, LeftGain, RightGain});
    return testing::internal::GetCapturedStdout();
}

Frame trackFrame(int frame)
{
    // Samples are interleaved, left before right: frame 2756, the first of the second unit, is
    // samples 5512 and 5513.
    return {TrackBuffer[2 * frame], TrackBuffer[2 * frame + 1]};
}

// Reports the first frame that differs, not thousands.
void expectTrackFrames(int first, const std::vector<Frame>& expected)
{
    // Stops at the first mismatch and uses a non-fatal failure, so the calling test goes on with
    // its other cases. There is no range check: first plus the size of expected must stay within
    // the track.
    for (std::size_t f = 0; f < expected.size(); ++f) {
        const int frame = first + static_cast<int>(f);
        const Frame actual = trackFrame(frame);
        const bool left = sameBits(actual.left, expected[f].left);
        const bool right = sameBits(actual.right, expected[f].right);
        if (!left || !right) {
            ADD_FAILURE() << "frame " << frame << ": " << exact(actual.left) << ", " << exact(actual.right)
                          << " where " << exact(expected[f].left) << ", " << exact(expected[f].right)
                          << " was expected";
            return;
        }
    }
}

void expectSilentFrames(int first, int count)
{
    // Silence here means positive zero to the bit, so a negative zero left in the track would be
    // reported too.
    expectTrackFrames(first, std::vector<Frame>(count, Frame{0.0f, 0.0f}));
}

std::vector<float>& stepOutputBuffer()
{
    // One static buffer serves all callers, which avoids allocating a whole track for each case.
    // Every call zeroes it again, so a reference from an earlier call loses its contents.
    static std::vector<float> samples;
    samples.assign(SND_BUFFER_SAMPLES, 0.0f);
    return samples;
}

void place(std::vector<float>& samples, int first, const std::vector<Frame>& frames)
{
    // Overwrites instead of adding, and does not check bounds. Frames that are never placed stay
    // at zero, which is how rests and the tail are expressed.
    for (std::size_t f = 0; f < frames.size(); ++f) {
        samples[2 * (first + f)] = frames[f].left;
        samples[2 * (first + f) + 1] = frames[f].right;
    }
}

// The finished track must be the chain run over what the step loop should
// have written; the whole buffer is compared.
void expectTrackIsChainOver(std::int32_t channel, const std::vector<float>& stepOutput)
{
    // The finished track is copied aside first, because the chain works in place on TrackBuffer.
    // After this call TrackBuffer holds the expected track and not the rendered one, so any other
    // look at the render has to come before it.
    static std::vector<float> rendered;
    rendered.assign(TrackBuffer, TrackBuffer + SND_BUFFER_SAMPLES);
    std::copy(stepOutput.begin(), stepOutput.end(), TrackBuffer);
    applyPostChain(channel);
    for (int i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        if (!sameBits(rendered[i], TrackBuffer[i])) {
            ADD_FAILURE() << "frame " << i / 2 << (i % 2 == 0 ? " left: " : " right: ") << exact(rendered[i])
                          << " where " << exact(TrackBuffer[i]) << " was expected";
            return;
        }
    }
}

// googletest builds the fixture once per test, not once per case. A test that loops over cases
// must itself reset the buffers or randomState wherever a case depends on them.
class Renderer : public synth_test::RenderFromProgramStart {};

TEST_F(Renderer, ChannelsAboveSixteenAreRefusedWithoutATrace)
{
    static std::vector<float> trackBefore;
    static std::vector<float> mixBefore;
    // Fills both buffers with changing values, so that a clear, a partial write or a chain run on
    // a refused channel would alter some bytes. The periods 1001 and 997 differ, so the buffers
    // are not copies of each other.
    for (int i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        TrackBuffer[i] = static_cast<float>(i % 1001) * 0.001f;
        MixBuffer[i] = -static_cast<float>(i % 997) * 0.001f;
    }
    TrackSpan = WholeBuffer;
    MixSpan = WholeBuffer;
    trackBefore.assign(TrackBuffer, TrackBuffer + SND_BUFFER_SAMPLES);
    mixBefore.assign(MixBuffer, MixBuffer + SND_BUFFER_SAMPLES);
    randomState = 12345u;

    // 17 is the first refused channel; 16 is accepted in the next test. The string holds a note
    // and a hold, so a channel let through by mistake would leave sound behind.
    for (std::int32_t channel : {17, 18, 1000, Highest}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(render(channel, codes({69, 0, 255})), "");
        EXPECT_EQ(std::memcmp(TrackBuffer, trackBefore.data(), sizeof TrackBuffer), 0);
        EXPECT_EQ(std::memcmp(MixBuffer, mixBefore.data(), sizeof MixBuffer), 0);
        EXPECT_EQ(randomState, 12345u);
    }
    // Checked once after the loop, so it covers all the refused channels together: none of them
    // may have reached the sound device.
    EXPECT_TRUE(recording::calls.empty());
}

TEST_F(Renderer, AnAcceptedChannelPrintsItsLineAndAnEmptyStringAddsNothingToTheMix)
{
    struct Case {
        std::int32_t channel;
        const char* line;
    };
    const Case cases[] = {
        {Lowest, "Render Track ch[-2147483648]\n"},
        {-1, "Render Track ch[-1]\n"},
        {0, "Render Track ch[0]\n"},
        {2, "Render Track ch[2]\n"},
        {10, "Render Track ch[10]\n"},
        {11, "Render Track ch[11]\n"},
        {12, "Render Track ch[12]\n"},
        {16, "Render Track ch[16]\n"},
    };
    // A mix that already holds sound, a negative zero among it.
    for (int i = 0; i < SND_BUFFER_SAMPLES; i += 7) {
        // The pattern cycles through 0.25, -0.25 and -0.75, as i % 3 gives 0, 1 or 2.
        MixBuffer[i] = 0.25f - static_cast<float>(i % 3) * 0.5f;
    }
    MixBuffer[SND_BUFFER_SAMPLES - 1] = -0.0f;
    MixSpan = WholeBuffer;
    static std::vector<float> mixBefore;
    // Taken once, before all cases. The eight renders share one mix, so even a small addition by
    // an early case would still show in the later ones.
    mixBefore.assign(MixBuffer, MixBuffer + SND_BUFFER_SAMPLES);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // The track starts full of ones, so finding zeros afterwards proves that the render
        // cleared it; the end code comes first and no step writes a frame.
        std::fill(TrackBuffer, TrackBuffer + SND_BUFFER_SAMPLES, 1.0f);
        TrackSpan = WholeBuffer;
        const std::uint32_t stateBefore = randomState;

        EXPECT_EQ(render(c.channel, codes({255, 69, 69})), c.line);

        EXPECT_EQ(std::count_if(TrackBuffer, TrackBuffer + SND_BUFFER_SAMPLES,
                                [](float x) { return !sameBits(x, 0.0f); }),
                  0)
            << "the track is cleared and the chain runs over silence";
        // Compares values and not bits on purpose. Adding a silent track turns the negative zero
        // in the last sample into positive zero, which is equal by value but differs in its sign
        // bit.
        EXPECT_TRUE(std::equal(MixBuffer, MixBuffer + SND_BUFFER_SAMPLES, mixBefore.begin()))
            << "the mix keeps its values";
        // Holds for the noise channels 10 and 11 as well, since noise is drawn per rendered frame
        // and none is rendered here.
        EXPECT_EQ(randomState, stateBefore);
    }
}

TEST_F(Renderer, TheFirstUnitFollowsTheFrameStepOnEveryInstrument)
{
    struct Case {
        std::int32_t channel;
        Envelope envelope;
        int note;
        float increment;
        int draws;
    };
    // The increment doubles every 12 codes: 73 is four codes above 69, and 0.020040 times 2^(4/12)
    // gives 0.025249. Codes 1 and 254 are the outermost notes, next to hold and end. The raw
    // reference is compared directly, so a channel that the chain filters cannot be added to this
    // table.
    const Case cases[] = {
        {Lowest, SteadyPitch, 40, 0.003753298195078969f, 0},
        {-7, SteadyPitch, 69, 0.020040234550833702f, 0},
        {0, SteadyPitch, 69, 0.020040234550833702f, 0},
        {1, SteadyPitch, 69, 0.020040234550833702f, 0},
        {3, SteadyPitch, 73, 0.025249117985367775f, 0},
        {4, SteadyPitch, 69, 0.020040234550833702f, 0},
        {9, SteadyPitch, 125, 0.5089914798736572f, 0},
        {10, FallingPitch, 69, 0.020040234550833702f, UnitFrames},
        {12, FallingPitch, 69, 0.020040234550833702f, 0},
        {13, FallingPitch, 1, 0.0003945161879528314f, 0},
        {16, FallingPitch, 254, 876.5679931640625f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        // The mix has to start at zero, because the last check expects it to hold this one track
        // times MixGain and nothing from the case before.
        clearSound();
        randomState = 1;

        render(c.channel, codes({c.note, 255}));

        // Has to come before the reset below: the reference frames draw from the same randomState
        // and would otherwise hide how many draws the render made.
        EXPECT_EQ(randomState, stateAfterDraws(1, c.draws));
        randomState = 1; // the reference draws the same noise
        expectTrackFrames(0, referenceNote(c.channel, c.envelope, c.increment, UnitFrames));
        // Covers frames 2756 to 3499, the 744 frames between the end of the note and its first
        // echo.
        expectSilentFrames(UnitFrames, FirstEchoFrame - UnitFrames);
        // Compares 7000 samples, two for each frame before the first echo. The product is formed
        // in double and narrowed once; multiplying in float could round differently. ASSERT leaves
        // the whole test at the first mismatch, so later cases are then not run.
        for (int i = 0; i < 2 * FirstEchoFrame; ++i) {
            ASSERT_TRUE(sameBits(MixBuffer[i], static_cast<float>(MixGain * static_cast<double>(TrackBuffer[i]))))
                << "sample " << i << " of the mix";
        }
    }
}

// These constants keep the reference voice honest, since a mistake shared by it and the renderer
// would pass the other tests. For the plain sine, the phase advances before the sample is taken:
// sin(2π × 0.02004) is 0.12558, and times 0.7 and 0.3 that gives 0.08791 and 0.03768. With falling
// pitch the multiplier already acts on the first increment, hence the slightly smaller 0.08790.
TEST_F(Renderer, TheFirstFrameOfANoteIsOneIncrementPastPhaseZeroAtFullAmplitude)
{
    // Worked out apart from the library: note 69, gains 0.7 and 0.3.
    struct Case {
        const char* name;
        std::int32_t channel;
        Frame first;
        Frame second;
        Frame lastOfUnit;
    };
    const Case cases[] = {
        {"plain sine", 4,
         {0.08790882676839828f, 0.03767521306872368f},
         {0.17440825700759888f, 0.07474640011787415f},
         {0.5275796055793762f, 0.22610554099082947f}},
        {"channel 1, amplitude 1.0000100135803223", 1,
         {0.08520374447107315f, 0.036515895277261734f},
         {0.1582920253276825f, 0.06783944368362427f},
         {-0.5209276080131531f, -0.2232547104358673f}},
        {"falling pitch", 12,
         {0.0879000797867775f, 0.037671465426683426f},
         {0.17431288957595825f, 0.07470552623271942f},
         {0.1751096546649933f, 0.07504700124263763f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSound();
        render(c.channel, codes({69, 255}));
        expectTrackFrames(0, {c.first, c.second});
        // The last frame of the unit, 2755, gathers the rounding of every step before it, so a
        // change in the order or precision of the arithmetic is most likely to show here.
        expectTrackFrames(UnitFrames - 1, {c.lastOfUnit});
    }
}

TEST_F(Renderer, StepCodesDecideWhichUnitsSound)
{
    // FreshNote69 compares with the reference voice and its steady pitch, so it suits only
    // channels with that envelope. RepeatsTheFirstFrames compares the render with its own opening
    // frames and works with any envelope.
    enum class Expect { Silent, FreshNote69, RepeatsTheFirstFrames };
    struct Span {
        int first;
        int count;
        Expect expect;
    };
    struct Case {
        const char* name;
        std::int32_t channel;
        std::vector<StepCode> steps;
        std::vector<Span> spans;
    };
    const int unit1 = UnitFrames;
    const int lastUnit = (SND_UNIT_NUM - 1) * UnitFrames;
    const int endOfUnits = SND_UNIT_NUM * UnitFrames;
    // One code longer than the renderer reads. The note at index 1439 must sound and the one at
    // index 1440 must not, which pins the limit from both sides.
    std::vector<StepCode> lastOf1441(SND_UNIT_NUM + 1, STEP_REST);
    lastOf1441[SND_UNIT_NUM - 1] = 69;
    lastOf1441[SND_UNIT_NUM] = 69; // never read
    // Has no end code and no element after the 1440th, so the renderer must stop by its own count;
    // reading one more code would run off the vector.
    std::vector<StepCode> exactly1440(SND_UNIT_NUM, STEP_REST);
    exactly1440[SND_UNIT_NUM - 1] = 69;

    // Spans that follow a sounding unit end at frame 3500, where its echoes begin. The first case
    // may look further, because its note starts at frame 8268 and what comes before is silent.
    const std::vector<Case> cases = {
        {"holds before the first note and a rest are silent; the note then starts afresh",
         4,
         codes({0, 0, 127, 69, 255}),
         {{0, 3 * UnitFrames, Expect::Silent}, {3 * UnitFrames, UnitFrames, Expect::FreshNote69}}},
        {"a rest after a note writes nothing", 4, codes({69, 127, 69, 255}),
         {{0, UnitFrames, Expect::FreshNote69}, {unit1, FirstEchoFrame - unit1, Expect::Silent}}},
        {"nothing after the end code is rendered", 4, codes({69, 255, 69, 69}),
         {{0, UnitFrames, Expect::FreshNote69}, {unit1, FirstEchoFrame - unit1, Expect::Silent}}},
        {"an equal note code starts the note again", 4, codes({69, 69, 255}),
         {{unit1, FirstEchoFrame - unit1, Expect::RepeatsTheFirstFrames}}},
        {"an equal note code undoes the fall of pitch", 12, codes({69, 69, 255}),
         {{unit1, FirstEchoFrame - unit1, Expect::RepeatsTheFirstFrames}}},
        {"an equal note code resets the raised amplitude", 1, codes({69, 69, 255}),
         {{unit1, FirstEchoFrame - unit1, Expect::RepeatsTheFirstFrames}}},
        // No echo reaches the last unit nor the last 360 frames from the
        // silence before, so only the step loop could have written there.
        {"the 1440th code is the last one read", 4, lastOf1441,
         {{0, lastUnit, Expect::Silent},
          {lastUnit, UnitFrames, Expect::FreshNote69},
          {endOfUnits, BufferFrames - endOfUnits, Expect::Silent}}},
        {"a string of exactly 1440 codes needs no end", 4, exactly1440,
         {{lastUnit, UnitFrames, Expect::FreshNote69}, {endOfUnits, BufferFrames - endOfUnits, Expect::Silent}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSound();
        render(c.channel, c.steps);
        for (const Span& span : c.spans) {
            SCOPED_TRACE(span.first);
            switch (span.expect) {
            case Expect::Silent:
                expectSilentFrames(span.first, span.count);
                break;
            case Expect::FreshNote69:
                expectTrackFrames(span.first, referenceNote(c.channel, SteadyPitch, 0.020040234550833702f, span.count));
                break;
            case Expect::RepeatsTheFirstFrames: {
                // The opening frames are copied from the same render, so phase, increment and
                // amplitude must all have been reset by the second note code for the two units to
                // agree.
                std::vector<Frame> first;
                for (int f = 0; f < span.count; ++f) {
                    first.push_back(trackFrame(f));
                }
                expectTrackFrames(span.first, first);
                break;
            }
            }
        }
    }
}

// A rest puts the phase and the increment at zero but leaves the amplitude alone. The following
// hold therefore repeats the waveform's value at phase zero, scaled by an amplitude that goes on
// changing from where the note left it.
TEST_F(Renderer, AHoldAfterARestStaysAtPhaseZeroAndGoesOnDecaying)
{
    struct Case {
        const char* name;
        std::int32_t channel;
        float valueAtPhaseZero;
    };
    const Case cases[] = {
        {"the pulse holds a level that shrinks every frame", 2, 1.0f},
        {"the plain sine is silent", 4, 0.0f},
        {"channel 1 is silent though its amplitude rises", 1, 0.0f},
    };
    const float increment = 0.01501320768147707f; // note 64
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSound();
        // Unit 0 sounds, unit 1 rests and unit 2 holds. The hold begins at frame 5512, past the
        // first echo at 3500, so the raw frames cannot be read from the track and the chain must
        // be run over the expected ones.
        render(c.channel, codes({64, 127, 0, 255}));

        ReferenceVoice voice;
        std::vector<float>& written = stepOutputBuffer();
        place(written, 0, referenceNote(c.channel, SteadyPitch, increment, UnitFrames, &voice));
        // The rest kept the amplitude where the note left it.
        float amplitude = voice.amplitude;
        std::vector<Frame> held;
        for (int f = 0; f < UnitFrames; ++f) {
            // The order matters to the bit: channel 1 raises the amplitude before the sample is
            // formed, and the decay follows after it. The sum and the products are formed in
            // double and narrowed to float at each store, as a float sum could round differently.
            if (c.channel == 1) {
                amplitude = static_cast<float>(amplitude + 0.00001);
            }
            const double scaled = static_cast<double>(c.valueAtPhaseZero) * amplitude;
            held.push_back({static_cast<float>(LeftGain * scaled), static_cast<float>(scaled * RightGain)});
            amplitude = static_cast<float>(static_cast<double>(amplitude) * SteadyPitch.amplitudeDecay);
        }
        // Unit 1 is skipped and stays zero, since the rest writes nothing.
        place(written, 2 * UnitFrames, held);
        expectTrackIsChainOver(c.channel, written);
    }
}

// Each frame adds 0.00001 and then multiplies by 0.9999. The level settles where the gain equals
// the loss, near 0.00001 / 0.0001 = 0.1. Starting from 1, the distance of 0.9 shrinks to 0.76 of
// itself per unit, which gives about 0.1 + 0.9 × 0.76 = 0.78 after the first.
TEST_F(Renderer, AChannelOneHoldLevelsOffNearATenth)
{
    const int units = 40;
    // One note, 40 holds and the end code, so 41 units sound in all.
    std::vector<StepCode> steps(units + 2, STEP_HOLD);
    steps[0] = 69;
    steps[units + 1] = STEP_END;
    render(1, steps);

    ReferenceVoice voice;
    voice.increment = 0.020040234550833702f;
    voice.amplitude = 1.0f;
    std::vector<Frame> frames;
    struct Level {
        int afterUnits;
        double about;
    };
    // Must stay sorted by afterUnits: the loop below only looks at the next entry, and one out of
    // order would block all that follow without a failure.
    const Level levels[] = {{1, 0.78}, {10, 0.16}, {40, 0.1}};
    const Level* next = levels;
    for (int unit = 1; unit <= units + 1; ++unit) {
        for (int f = 0; f < UnitFrames; ++f) {
            // The voice is carried over from unit to unit without a reset, as a hold must do.
            frames.push_back(referenceFrame(1, voice, SteadyPitch));
        }
        if (next != std::end(levels) && unit == next->afterUnits) {
            EXPECT_NEAR(voice.amplitude, next->about, 0.01) << "after " << unit << " units";
            ++next;
        }
    }
    std::vector<float>& written = stepOutputBuffer();
    place(written, 0, frames);
    // The levels above test only the reference voice; this comparison is what ties them to the
    // renderer.
    expectTrackIsChainOver(1, written);
}

TEST_F(Renderer, TheNoiseInstrumentsDrawOncePerRenderedFrame)
{
    struct Case {
        const char* name;
        std::int32_t channel;
        std::vector<StepCode> steps;
        std::uint64_t draws;
    };
    // All holds except for one note at index 5. Holds before that note count as rendered frames
    // too, so all 1440 units draw, 3968640 draws in total.
    std::vector<StepCode> full(SND_UNIT_NUM + 1, STEP_HOLD);
    full[0] = 0;
    full[5] = 69;
    full[SND_UNIT_NUM] = 69; // never read
    std::vector<StepCode> lastOnly(SND_UNIT_NUM + 1, STEP_REST);
    lastOnly[SND_UNIT_NUM - 1] = 40;
    lastOnly[SND_UNIT_NUM] = 40; // never read
    const std::uint64_t unit = UnitFrames;
    // The draws count sounding units. In the string 0, 69, 127, 0, 0, 73, 255, 0 there are three
    // holds and two notes before the end code, so 5 × 2756 = 13780 draws; the rest and the hold
    // after the end add none.
    const std::vector<Case> cases = {
        {"an end code first draws nothing", 10, codes({255, 69}), 0},
        {"holds before the first note draw", 11, codes({0, 0, 255}), 2 * unit},
        {"rests draw nothing", 10, codes({127, 127, 255}), 0},
        {"notes and holds draw, rests and codes after the end do not", 10,
         codes({69, 127, 0, 127, 255, 69, 69}), 2 * unit},
        {"notes and holds draw, rests and codes after the end do not", 11,
         codes({0, 69, 127, 0, 0, 73, 255, 0}), 5 * unit},
        {"a full string draws for all its 1440 units", 11, full, SND_UNIT_NUM * unit},
        {"the 1440th code is the last one read", 10, lastOnly, unit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.channel);
        // Only the random state is compared, so it is the only thing reset between cases.
        // Comparing states also catches draws made in excess, not just missing ones.
        randomState = 1;
        render(c.channel, c.steps);
        EXPECT_EQ(randomState, stateAfterDraws(1, c.draws));
    }
}

TEST_F(Renderer, TheSameNoiseStringSoundsDifferentWhenRenderedAgain)
{
    // The state after one unit's worth of draws, where the first render must stop and the second
    // must carry on. Nothing resets randomState between the two renders.
    const std::uint32_t beforeSecond = stateAfterDraws(1, UnitFrames);
    for (std::int32_t channel : {10, 11}) {
        SCOPED_TRACE(channel);
        randomState = 1;
        render(channel, codes({69, 255}));
        std::vector<Frame> first;
        for (int f = 0; f < UnitFrames; ++f) {
            first.push_back(trackFrame(f));
        }
        EXPECT_EQ(randomState, beforeSecond);

        render(channel, codes({69, 255}));

        EXPECT_EQ(randomState, stateAfterDraws(1, 2 * UnitFrames)) << "the sequence goes on";
        int differing = 0;
        for (int f = 0; f < UnitFrames; ++f) {
            differing += sameBits(trackFrame(f).left, first[f].left) ? 0 : 1;
        }
        // At least 2481 of the 2756 frames must differ. Not all can be required, because two draws
        // may give the same 15-bit value by chance.
        EXPECT_GT(differing, UnitFrames * 9 / 10);
        if (channel == 11) {
            // Frame 0 escapes the chain: it carries draw 2757, at amplitude 1.
            const std::uint32_t state = stateAfterDraws(1, UnitFrames + 1);
            // The noise is built from bits 16 to 30 of the state, scaled to 0..1, narrowed to
            // float and only then passed to the sine, so it lies between 0 and about 0.84. Leaving
            // out the inner narrowing could change the last bit.
            const float noise = static_cast<float>(
                std::sin(static_cast<double>(static_cast<float>(((state >> 16) & 0x7FFFu) / 32767.0))));
            EXPECT_TRUE(sameBits(trackFrame(0).left, static_cast<float>(LeftGain * static_cast<double>(noise))));
            EXPECT_TRUE(sameBits(trackFrame(0).right, static_cast<float>(noise * static_cast<double>(RightGain))));
        }
    }
}

} // namespace
