// Rendering only where there may be sound: the finished track, the mix and
// the noise source come out as the frame step over every unit and whole-
// buffer passes after it make them, to the bit, at the edges where sound
// begins and ends; and nothing outside the spans is anything but +0.0.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/mix_track.h"
#include "driver/sound_buffers.h"
#include "effects/post_chain.h"
#include "support/exact_float.h"
#include "synth/note_pitch.h"
#include "synth/random_source.h"
#include "synth/step_string.h"
#include "synth/track_renderer.h"
#include "synth/voice.h"
#include "synth_test_helpers.h"

namespace {

using wave_test::sameSamples;

// One call of renderTrack as data. A case gives channel and steps and takes the gains from the
// defaults unless it needs others. The steps must hold an end code or a code for each of the
// SND_UNIT_NUM units, because the loop over the units indexes them without checking their size.
struct Render {
    std::int32_t channel;
    std::vector<StepCode> steps;
    float mixGain = 0.3f;
    float leftGain = 0.9f;
    float rightGain = 0.8f;
};

// The state that the render meets, and what each way of rendering left.
float TrackBefore[SND_BUFFER_SAMPLES];
float MixBefore[SND_BUFFER_SAMPLES];
float TrackRendered[SND_BUFFER_SAMPLES];
float MixRendered[SND_BUFFER_SAMPLES];

// The render written out from its definition: the whole buffer cleared,
// every frame of every note and hold unit by the frame step written out,
// then the chain and the mix-in, each a pass over all the frames.
void renderOverWholeBuffers(const Render& r)
{
    // The test puts the earlier track back before this runs, so without the fill its samples would
    // remain in every unit that writes nothing.
    std::fill(TrackBuffer, TrackBuffer + SND_BUFFER_SAMPLES, 0.0f);
    const EnvelopeClass envelope = envelopeClassOf(r.channel);
    synth_test::ReferenceVoice voice;
    for (std::int32_t unit = 0; unit < SND_UNIT_NUM; ++unit) {
        const StepCode code = r.steps[static_cast<std::size_t>(unit)];
        if (code == STEP_END) {
            break;
        }
        // A rest writes no frames, so its unit keeps the +0.0 of the fill, while a hold before the
        // first note or after a rest still runs the frame step and can leave -0.0 under a negative
        // gain. Zeroing the increment and phase keeps such a hold from taking up the old note.
        if (code == STEP_REST) {
            voice.increment = 0.0f;
            voice.phase = 0.0f;
            continue;
        }
        if (code != STEP_HOLD) {
            voice.increment = noteIncrement(code);
            voice.amplitude = 1.0f;
            voice.phase = 0.0f;
        }
        for (std::int32_t f = 0; f < SND_UNIT_FRAMES; ++f) {
            const synth_test::Frame frame = synth_test::referenceFrame(
                r.channel, voice, envelope.pitchMultiplier, envelope.amplitudeDecay, r.leftGain, r.rightGain);
            const std::size_t i = 2 * static_cast<std::size_t>(unit * SND_UNIT_FRAMES + f);
            TrackBuffer[i] = frame.left;
            TrackBuffer[i + 1] = frame.right;
        }
    }
    // The chain has to change the track before it is mixed in. The test sets both spans to
    // WholeBuffer beforehand, so that neither step is limited to the span of an earlier render.
    applyPostChain(r.channel);
    mixTrack(r.mixGain);
}

void renderTrackQuietly(const Render& r)
{
    // renderTrack prints to stdout. GoogleTest allows one capture of it at a time, so this must
    // not be called inside another.
    testing::internal::CaptureStdout();
    renderTrack(r.channel, r.steps.data(), r.mixGain, r.leftGain, r.rightGain);
    testing::internal::GetCapturedStdout();
}

// Every sample outside the span is +0.0, bit for bit.
::testing::AssertionResult silentOutside(const float* buffer, SampleSpan span)
{
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        // The bits are compared because -0.0 == 0.0 holds for floats, while -0.0 has its sign bit
        // set and must fail here. The span is half open: end itself lies outside.
        if ((i < span.begin || i >= span.end) && std::bit_cast<std::uint32_t>(buffer[i]) != 0) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << wave_test::exact(buffer[i])
                                                 << " outside [" << span.begin << ", " << span.end << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Writes out runs of (code, count) in order: {{64, 1}, {0, 2}} gives 64, 0, 0, STEP_END. With
// ended false the counts have to add up to SND_UNIT_NUM, as 1430 + 1 + 9 = 1440 does.
std::vector<StepCode> units(std::initializer_list<std::pair<int, int>> runs, bool ended = true)
{
    std::vector<StepCode> steps;
    for (const auto& [code, count] : runs) {
        steps.insert(steps.end(), static_cast<std::size_t>(count), static_cast<StepCode>(code));
    }
    if (ended) {
        steps.push_back(STEP_END);
    }
    return steps;
}

// A pulse line of 1440 units and no end code: a note on every third unit.
std::vector<StepCode> pulseToTheLastUnit()
{
    std::vector<StepCode> steps(SND_UNIT_NUM, STEP_HOLD);
    for (std::size_t u = 0; u < steps.size(); u += 3) {
        // The notes go round 58, 61, 59, 62, 60, since u % 5 takes the values 0, 3, 1, 4, 2.
        steps[u] = static_cast<StepCode>(58 + u % 5);
    }
    // 1439 is no multiple of three, so the loop leaves a hold there; this starts a fresh note in
    // the last unit.
    steps.back() = 61;
    return steps;
}

struct Case {
    const char* name;
    std::vector<Render> before; // what has been rendered into the buffers first
    Render render;
};

class RenderSpans : public synth_test::RenderFromProgramStart {};

TEST_F(RenderSpans, TheTrackAndTheMixAreThoseOfWholeBufferPasses)
{
    const Case cases[] = {
        {"sound to the very last frame of the buffer, its echoes cut off there", {}, {2, pulseToTheLastUnit()}},
        {"a tail that the end of the buffer cuts off before it dies away, after silent noise",
         {},
         {11, units({{0, 1430}, {64, 1}, {0, 9}}, false)}},
        {"sound from the first frame, where the echoes leave the first frames alone",
         {},
         {11, units({{64, 1}, {0, 2}})}},
        {"rests only, over a track and a mix left by a render before",
         {{3, units({{127, 3}, {46, 1}, {0, 40}, {53, 1}, {0, 3}})}},
         {4, units({{127, 20}})}},
        {"an empty string over a mix that holds negative zeros",
         {{3, units({{42, 1}, {0, 60}}), 1.0e-45f}},
         {1, units({})}},
        {"a tail of negative zeros, where the amplitude has run out under a negative value",
         {},
         {10, units({{69, 1}, {0, 120}})}},
        {"signed gains: the silence before the first note and after a rest is negative zero",
         {},
         {0, units({{0, 3}, {69, 1}, {0, 1}, {127, 1}, {0, 3}}), 0.3f, -0.7f, -0.0f}},
        {"a track that starts later and ends sooner than the one before it",
         {{2, units({{58, 1}, {0, 2}, {61, 1}, {0, 400}})}},
         {3, units({{0, 100}, {42, 1}, {0, 100}})}},
        {"channel 1 holds before its first note",
         {},
         {1, units({{0, 50}, {69, 1}, {0, 4}, {127, 2}, {0, 3}})}},
        {"a second noise track goes on drawing where the first stopped",
         {{10, units({{0, 5}, {40, 1}, {0, 20}})}},
         {11, units({{0, 7}, {64, 1}, {0, 12}, {127, 1}, {0, 4}, {64, 1}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSound();
        randomState = 1;
        for (const Render& earlier : c.before) {
            renderTrackQuietly(earlier);
        }
        // Taken after the earlier renders, since both ways of rendering must start from the same
        // track, mix and noise state.
        std::memcpy(TrackBefore, TrackBuffer, sizeof TrackBuffer);
        std::memcpy(MixBefore, MixBuffer, sizeof MixBuffer);
        const std::uint32_t noiseBefore = randomState;

        renderTrackQuietly(c.render);
        // The spans have to be checked here: they describe this render only until they are widened
        // for the second one below.
        EXPECT_TRUE(silentOutside(TrackBuffer, TrackSpan)) << "the track";
        EXPECT_TRUE(silentOutside(MixBuffer, MixSpan)) << "the mix";
        std::memcpy(TrackRendered, TrackBuffer, sizeof TrackBuffer);
        std::memcpy(MixRendered, MixBuffer, sizeof MixBuffer);
        const std::uint32_t noiseAfter = randomState;

        std::memcpy(TrackBuffer, TrackBefore, sizeof TrackBuffer);
        std::memcpy(MixBuffer, MixBefore, sizeof MixBuffer);
        // With the whole buffer as span, a sound that the first rendering cut off too early shows
        // up as a difference between the two results.
        TrackSpan = WholeBuffer;
        MixSpan = WholeBuffer;
        randomState = noiseBefore;
        renderOverWholeBuffers(c.render);

        EXPECT_TRUE(sameSamples(TrackRendered, TrackBuffer)) << "the track";
        EXPECT_TRUE(sameSamples(MixRendered, MixBuffer)) << "the mix";
        EXPECT_EQ(noiseAfter, randomState) << "the noise source";
    }
}

TEST_F(RenderSpans, TheResetClearsWhatTheRendersLeftAndNothingElseIsWritten)
{
    renderTrackQuietly({2, units({{127, 30}, {58, 1}, {0, 30}})});
    renderTrackQuietly({11, units({{0, 10}, {64, 1}, {0, 5}})});
    // With an empty span every sample counts as outside, so these checks must fail here; otherwise
    // the ones after the reset could pass on buffers that were silent anyway.
    ASSERT_FALSE(silentOutside(TrackBuffer, NoSamples));
    ASSERT_FALSE(silentOutside(MixBuffer, NoSamples));

    resetSound();

    EXPECT_TRUE(silentOutside(TrackBuffer, NoSamples));
    EXPECT_TRUE(silentOutside(MixBuffer, NoSamples));
    EXPECT_TRUE(isEmpty(TrackSpan));
    EXPECT_TRUE(isEmpty(MixSpan));
}

} // namespace
