// Rendering only where there may be sound, in a tile that trails the
// renderer, with the sines in lanes: the finished track, the mix and the
// noise source come out as the frame step over every unit and whole-buffer
// passes after it make them, to the bit, at the edges where sound begins and
// ends, on every path to the sines; and nothing outside the spans is
// anything but +0.0.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "effects/post_chain.h"
#include "output/pcm16.h"
#include "output/mix_peak.h"
#include "song/song_render.h"
#include "sound/mix_track.h"
#include "sound/sound_buffers.h"
#include "support/exact_float.h"
#include "support/sine_paths.h"
#include "synth/noise_draws.h"
#include "synth/note_pitch.h"
#include "synth/random_source.h"
#include "synth/step_string.h"
#include "synth/track_renderer.h"
#include "synth/voice.h"
#include "synth_test_helpers.h"

namespace {

using wave_test::sameSamples;

struct Render {
    std::int32_t channel;
    std::vector<StepCode> steps;
    float mixGain = 0.3f;
    float leftGain = 0.9f;
    float rightGain = 0.8f;
    /// The song's unit lengths.
    UnitTiming timing = BuiltinTiming;
    /// Left out of the mix: only the noise source goes on, as the render
    /// would have moved it.
    bool muted = false;
};

// The state that the render meets, and what the render over spans left:
// each buffer's samples within its span, as all others are +0.0.
float TrackBefore[SND_BUFFER_SAMPLES];
float MixBefore[SND_BUFFER_SAMPLES];
float TrackRendered[SND_BUFFER_SAMPLES];
float MixRendered[SND_BUFFER_SAMPLES];

// The render written out from its definition: the whole buffer cleared,
// every frame of every note and hold unit by the frame step written out,
// then the chain and the mix-in, each a pass over all the frames. A unit
// lasts U frames, of each pair the first P (the song's tempo and swing), and
// a track holds as many units as end within the block. A muted render runs
// the frame step alone, for the noise it draws.
void renderOverWholeBuffers(const Render& r)
{
    if (!r.muted) {
        std::fill(TrackBuffer, TrackBuffer + SND_BUFFER_SAMPLES, 0.0f);
    }
    const EnvelopeClass envelope = envelopeClassOf(r.channel);
    synth_test::ReferenceVoice voice;
    const std::int32_t pair = 2 * r.timing.unitFrames;
    std::int32_t start = 0;
    for (std::int32_t unit = 0; start + (unit % 2 == 0 ? r.timing.firstOfPair : pair - r.timing.firstOfPair)
                                    <= SND_BUFFER_FRAMES;
         ++unit) {
        const std::int32_t length = unit % 2 == 0 ? r.timing.firstOfPair : pair - r.timing.firstOfPair;
        const std::int32_t first = start;
        start += length;
        const StepCode code = r.steps[static_cast<std::size_t>(unit)];
        if (code == STEP_END) {
            break;
        }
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
        for (std::int32_t f = 0; f < length; ++f) {
            const synth_test::Frame frame = synth_test::referenceFrame(
                r.channel, voice, envelope.pitchMultiplier, envelope.amplitudeDecay, r.leftGain, r.rightGain);
            const std::size_t i = 2 * static_cast<std::size_t>(first + f);
            if (!r.muted) {
                TrackBuffer[i] = frame.left;
                TrackBuffer[i + 1] = frame.right;
            }
        }
    }
    if (r.muted) {
        return;
    }
    applyPostChain(r.channel);
    mixTrack(r.mixGain);
}

void renderTrackQuietly(const Render& r)
{
    if (r.muted) {
        skipTrackNoise(r.channel, r.steps.data(), r.timing);
        return;
    }
    testing::internal::CaptureStdout();
    renderTrack({r.channel, r.steps.data(), r.mixGain, r.leftGain, r.rightGain}, r.timing);
    testing::internal::GetCapturedStdout();
}

// Every sample outside the span is +0.0, bit for bit.
::testing::AssertionResult silentOutside(const float* buffer, SampleSpan span)
{
    const auto silentFrom = [buffer](std::int32_t begin, std::int32_t end) {
        std::uint32_t bits = 0;
        for (std::int32_t i = begin; i < end; ++i) {
            bits |= std::bit_cast<std::uint32_t>(buffer[i]);
        }
        return bits == 0;
    };
    const std::int32_t inside = std::clamp(span.begin, 0, SND_BUFFER_SAMPLES);
    const std::int32_t after = std::clamp(span.end, inside, SND_BUFFER_SAMPLES);
    if (silentFrom(0, inside) && silentFrom(after, SND_BUFFER_SAMPLES)) {
        return ::testing::AssertionSuccess();
    }
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        if ((i < span.begin || i >= span.end) && std::bit_cast<std::uint32_t>(buffer[i]) != 0) {
            return ::testing::AssertionFailure() << "sample " << i << " is " << wave_test::exact(buffer[i])
                                                 << " outside [" << span.begin << ", " << span.end << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// The buffers and spans as the render over spans keeps them.
struct SoundState {
    SampleSpan track;
    SampleSpan mix;
    std::uint32_t noise;
};

// Copies the samples of `span`, which bounds all that is not +0.0.
void keepSpan(const float* buffer, SampleSpan span, float* copy)
{
    if (!isEmpty(span)) {
        std::memcpy(copy + span.begin, buffer + span.begin, sizeof(float) * static_cast<std::size_t>(span.end - span.begin));
    }
}

void restoreSpan(float* buffer, SampleSpan span, const float* copy)
{
    std::memset(buffer, 0, sizeof(float) * SND_BUFFER_SAMPLES);
    if (!isEmpty(span)) {
        std::memcpy(buffer + span.begin, copy + span.begin, sizeof(float) * static_cast<std::size_t>(span.end - span.begin));
    }
}

SoundState keepState(float* trackCopy, float* mixCopy)
{
    const SoundState state{TrackSpan, MixSpan, randomState};
    keepSpan(TrackBuffer, state.track, trackCopy);
    keepSpan(MixBuffer, state.mix, mixCopy);
    return state;
}

void restoreState(const SoundState& state, const float* trackCopy, const float* mixCopy)
{
    restoreSpan(TrackBuffer, state.track, trackCopy);
    restoreSpan(MixBuffer, state.mix, mixCopy);
    TrackSpan = state.track;
    MixSpan = state.mix;
    randomState = state.noise;
}

// `buffer` equals the kept copy within `span` and is +0.0 outside it, to
// the bit.
::testing::AssertionResult sameAsKept(const float* buffer, SampleSpan span, const float* copy)
{
    const bool inside = isEmpty(span)
                        || std::memcmp(buffer + span.begin, copy + span.begin,
                                       sizeof(float) * static_cast<std::size_t>(span.end - span.begin))
                               == 0;
    if (inside && silentOutside(buffer, span)) {
        return ::testing::AssertionSuccess();
    }
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        const float expected = i >= span.begin && i < span.end ? copy[i] : 0.0f;
        if (std::bit_cast<std::uint32_t>(buffer[i]) != std::bit_cast<std::uint32_t>(expected)) {
            return ::testing::AssertionFailure() << "sample " << i << " (frame " << i / 2
                                                 << (i % 2 ? " right" : " left") << ") is "
                                                 << wave_test::exact(expected) << " where the whole-buffer passes give "
                                                 << wave_test::exact(buffer[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Renders `r` over spans from the state the buffers are in, then again over
// whole buffers from the same state, and compares the track (where the
// render keeps it whole; else TrackBuffer must be left silent), the mix and
// the noise source. Leaves the state that the render over spans left.
::testing::AssertionResult rendersAsWholeBufferPassesDo(const Render& r)
{
    const SoundState before = keepState(TrackBefore, MixBefore);
    renderTrackQuietly(r);
    const bool trackKept = KeepWholeTracks;
    if (!trackKept && !r.muted && !isEmpty(TrackSpan)) {
        return ::testing::AssertionFailure() << "a track that is not kept whole leaves a span of TrackBuffer";
    }
    if (auto silent = silentOutside(TrackBuffer, TrackSpan); !silent) {
        return silent << " (the track)";
    }
    if (auto silent = silentOutside(MixBuffer, MixSpan); !silent) {
        return silent << " (the mix)";
    }
    const SoundState rendered = keepState(TrackRendered, MixRendered);

    restoreState(before, TrackBefore, MixBefore);
    if (r.channel <= 16) {
        TrackSpan = WholeBuffer;
        MixSpan = WholeBuffer;
        renderOverWholeBuffers(r);
        if (r.muted) {
            TrackSpan = before.track;
            MixSpan = before.mix;
        }
    }
    ::testing::AssertionResult same
        = trackKept ? sameAsKept(TrackBuffer, rendered.track, TrackRendered) : ::testing::AssertionSuccess();
    if (!same) {
        same << " (the track)";
    } else if (same = sameAsKept(MixBuffer, rendered.mix, MixRendered); !same) {
        same << " (the mix)";
    } else if (randomState != rendered.noise) {
        same = ::testing::AssertionFailure() << "the noise source stands at " << rendered.noise << " where "
                                             << randomState << " was expected";
    }
    // Where they are the same, the buffers already hold what the render over
    // spans left (but for the track, where it was not kept).
    if (same && !trackKept) {
        restoreSpan(TrackBuffer, NoSamples, TrackRendered);
        TrackSpan = NoSamples;
        MixSpan = rendered.mix;
    } else if (same) {
        TrackSpan = rendered.track;
        MixSpan = rendered.mix;
    } else {
        restoreState(rendered, TrackRendered, MixRendered);
    }
    return same;
}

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
        steps[u] = static_cast<StepCode>(58 + u % 5);
    }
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
        {"a track of one unit, where the echoes leave what the track before left between its end and their delay",
         {{2, units({{69, 1}}), 1.0f, 1.0f, 1.0f}},
         {4, units({{69, 1}}), 1.0f, 1.0f, 1.0f}},
        {"a noise track of one unit after a held tune",
         {{1, units({{72, 1}, {0, 3}}), 1.0f, 1.0f, 1.0f}},
         {11, units({{64, 1}}), 1.0f, 1.0f, 1.0f}},
        {"a track of one unit after one that starts on its second unit",
         {{4, units({{127, 1}, {69, 1}}), 1.0f, 1.0f, 1.0f}},
         {4, units({{69, 1}}), 1.0f, 1.0f, 1.0f}},
        {"an infinite mix gain turns the silence of the whole mix into NaN",
         {{3, units({{42, 1}, {0, 3}})}},
         {5, units({{127, 2}}), -std::numeric_limits<float>::infinity()}},
        {"a second noise track goes on drawing where the first stopped",
         {{10, units({{0, 5}, {40, 1}, {0, 20}})}},
         {11, units({{0, 7}, {64, 1}, {0, 12}, {127, 1}, {0, 4}, {64, 1}})}},
        {"notes held past the table of a note's amplitudes, through a rest, on each envelope",
         {{1, units({{69, 1}, {0, 20}, {127, 2}, {0, 12}})}, {12, units({{57, 1}, {0, 30}})}},
         {4, units({{64, 1}, {0, 25}, {127, 1}, {0, 3}, {66, 1}, {0, 26}})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearSound();
        randomState = 1;
        for (const Render& earlier : c.before) {
            renderTrackQuietly(earlier);
        }
        EXPECT_TRUE(rendersAsWholeBufferPassesDo(c.render));
    }
}

// The generator of random schedules: its own small linear congruential
// generator, so that the cases are the same with every standard library.
class ScheduleDice {
public:
    explicit ScheduleDice(std::uint64_t seed) : state_(seed) {}

    std::uint32_t next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(state_ >> 33);
    }

    /// 0 to count - 1.
    std::uint32_t below(std::uint32_t count) { return next() % count; }

    bool percent(std::uint32_t chance) { return below(100) < chance; }

    template <class T, std::size_t N> T pick(const T (&choices)[N]) { return choices[below(N)]; }

private:
    std::uint64_t state_;
};

std::int32_t randomChannel(ScheduleDice& dice)
{
    // The instruments of their own most often, then the plain sine across
    // the whole range of numbers, and channels the renderer skips.
    static const std::int32_t often[] = {0, 1, 2, 2, 3, 10, 10, 11, 11};
    static const std::int32_t rarely[] = {INT32_MIN, -7, -1, 4, 9, 12, 16, 17, 1000, INT32_MAX};
    return dice.percent(80) ? dice.pick(often) : dice.pick(rarely);
}

// Signed, tiny, huge and infinite gains; not NaN, as which of two NaNs of
// different signs a sum keeps is the processor's choice, not the render's.
// (An infinite gain makes the one NaN that invalid operations give.)
float randomGain(ScheduleDice& dice)
{
    static const float edges[] = {
        0.0f,   -0.0f,  1.0f,    -1.0f,   1.0e-45f, -1.0e-45f, 1.0e-38f, 3.0e-39f,
        1.0e6f, 3.0e38f, -3.0e38f, 0.052f, 0.32f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
    };
    if (dice.percent(70)) {
        return static_cast<float>(static_cast<std::int32_t>(dice.below(4001)) - 2000) / 1000.0f;
    }
    return dice.pick(edges);
}

// Short tracks above all: 0 to 3 units, then a few bars, rarely the whole
// capacity, where the string needs no end code.
std::vector<StepCode> randomSteps(ScheduleDice& dice, std::int32_t capacity)
{
    const std::uint32_t kind = dice.below(100);
    const std::int32_t length = kind < 50   ? static_cast<std::int32_t>(dice.below(4))
                                : kind < 75 ? 4 + static_cast<std::int32_t>(dice.below(12))
                                : kind < 95 ? 16 + static_cast<std::int32_t>(dice.below(80))
                                : kind < 98 ? 96 + static_cast<std::int32_t>(dice.below(400))
                                            : capacity;
    std::vector<StepCode> steps;
    for (std::int32_t u = 0; u < length; ++u) {
        const std::uint32_t what = dice.below(100);
        if (what < 40) {
            const std::uint32_t note = dice.percent(90) ? 30 + dice.below(60) : 1 + dice.below(254);
            steps.push_back(note == STEP_REST ? STEP_HOLD : static_cast<StepCode>(note));
        } else if (what < 75) {
            steps.push_back(STEP_HOLD);
        } else {
            steps.push_back(STEP_REST);
        }
    }
    if (length < capacity) {
        steps.push_back(STEP_END);
    }
    return steps;
}

// A song's time: the slowest and fastest tempos, the piece's, and any
// between, whose units have odd and even lengths; no swing, the most, or
// any between.
UnitTiming randomTiming(ScheduleDice& dice)
{
    static const double tempos[] = {SlowestTempo, FastestTempo, BuiltinTempo, 100.0, 97.3, 299.9};
    static const double swings[] = {EvenSwing, MostSwing, 0.5001, 0.66};
    const double tempo = dice.percent(40) ? dice.pick(tempos) : SlowestTempo + dice.below(26001) / 100.0;
    const double swing = dice.percent(40) ? dice.pick(swings) : EvenSwing + dice.below(2501) / 10000.0;
    return timingOf(tempo, swing);
}

// With `timing`, a song's renders, of which some are muted.
Render randomRender(ScheduleDice& dice, const UnitTiming* timing = nullptr)
{
    Render r{randomChannel(dice), randomSteps(dice, timing != nullptr ? unitsThatFit(*timing) : SND_UNIT_NUM)};
    if (timing != nullptr) {
        r.timing = *timing;
        r.muted = dice.percent(15);
    }
    r.mixGain = randomGain(dice);
    r.leftGain = randomGain(dice);
    r.rightGain = randomGain(dice);
    return r;
}

std::string describe(const Render& r)
{
    std::string text = "channel " + std::to_string(r.channel) + ", gains " + wave_test::exact(r.mixGain) + " "
                       + wave_test::exact(r.leftGain) + " " + wave_test::exact(r.rightGain) + ", units of "
                       + std::to_string(r.timing.unitFrames) + " frames, pairs' first "
                       + std::to_string(r.timing.firstOfPair) + (r.muted ? ", muted" : "") + ", steps";
    for (const StepCode code : r.steps) {
        text += " " + std::to_string(code);
    }
    return text;
}

// The words of the whole converted storage, written out from the
// conversion's definition over every sample of a copy of the float mix.
void convertOverWholeBuffer(const float* mix, unsigned char* bytes)
{
    std::memcpy(bytes, mix, sizeof MixBuffer);
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        const double product = static_cast<double>(mix[i]) * 32767.0;
        const std::int32_t truncated = product > -2147483649.0 && product < 2147483648.0
                                           ? static_cast<std::int32_t>(product)
                                           : INT32_MIN;
        const auto word = static_cast<std::uint16_t>(truncated);
        bytes[2 * i] = static_cast<unsigned char>(word & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(word >> 8);
    }
}

unsigned char PcmExpected[sizeof MixBuffer];

// Many schedules of a few renders each, every render both ways from the
// state the renders before it left: the track, the mix, the noise source
// and, at the end of each schedule, the converted words and the reset.
// Every other schedule renders as the program does, the track not kept
// whole, where the mix, the words and the noise are compared. With `timed`,
// each schedule is a song with a tempo and swing of its own, some of its
// renders muted.
void renderRandomSchedules(std::uint64_t seed, bool timed)
{
    constexpr int Schedules = 30;
    ScheduleDice dice(seed);
    for (int schedule = 0; schedule < Schedules; ++schedule) {
        KeepWholeTracks = schedule % 2 == 0;
        clearSound();
        ASSERT_TRUE(silentOutside(TrackBuffer, NoSamples)) << "the reset, in schedule " << schedule;
        ASSERT_TRUE(silentOutside(MixBuffer, NoSamples)) << "the reset, in schedule " << schedule;
        randomState = dice.percent(50) ? 1u : dice.next();
        const UnitTiming timing = timed ? randomTiming(dice) : BuiltinTiming;
        // Mostly after a render before, whose leftovers the next one meets.
        const std::uint32_t renders = dice.percent(10) ? 1 : 2 + dice.below(3);
        for (std::uint32_t n = 0; n < renders; ++n) {
            const Render render = randomRender(dice, timed ? &timing : nullptr);
            SCOPED_TRACE("schedule " + std::to_string(schedule) + ", render " + std::to_string(n) + ": "
                         + describe(render));
            ASSERT_TRUE(rendersAsWholeBufferPassesDo(render));
        }
        SCOPED_TRACE("the conversion of schedule " + std::to_string(schedule));
        convertOverWholeBuffer(MixBuffer, PcmExpected);
        convertToPcm16();
        ASSERT_EQ(std::memcmp(MixBuffer, PcmExpected, sizeof MixBuffer), 0) << "the converted words";
        ASSERT_TRUE(silentOutside(MixBuffer, MixSpan)) << "the converted storage's span";
    }
    clearSound();
    EXPECT_TRUE(silentOutside(TrackBuffer, NoSamples)) << "the last reset";
    EXPECT_TRUE(silentOutside(MixBuffer, NoSamples)) << "the last reset";
}

// Each seed, on its path to the sines, is a test of its own, so that they
// run side by side.
class RandomSchedules : public synth_test::RenderFromProgramStart,
                        public ::testing::WithParamInterface<std::tuple<std::uint64_t, SinePath>> {};

TEST_P(RandomSchedules, RenderAsWholeBufferPassesDo)
{
    const auto [seed, path] = GetParam();
    SKIP_UNLESS_SINE_PATH_RUNS(path);
    const wave_test::SinePathInUse sines(path);
    renderRandomSchedules(seed, false);
}

// Songs with a tempo and swing: units short and long, of odd and even
// lengths, noise that runs across units of two lengths, muted renders.
class RandomTimedSchedules : public synth_test::RenderFromProgramStart,
                             public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(RandomTimedSchedules, RenderAsWholeBufferPassesDo)
{
    renderRandomSchedules(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTimedSchedules, ::testing::Values(26u, 27u, 28u, 29u));

// A tile of one frame or a few, one that cuts a unit or an echo's lag
// anywhere, or the longest, as the program takes them.
std::int32_t randomTileFrames(ScheduleDice& dice)
{
    const std::uint32_t kind = dice.below(100);
    return kind < 5    ? 1
           : kind < 10 ? 2 + static_cast<std::int32_t>(dice.below(7))
           : kind < 40 ? 1 + static_cast<std::int32_t>(dice.below(RenderTileFrames))
                       : RenderTileFrames;
}

float MixExpected[SND_BUFFER_SAMPLES];

// Renders `schedule` in time order in tiles of random sizes from the noise
// source's state `noise`; returns its progress lines.
std::string renderInTiles(ScheduleDice& dice, const std::vector<TrackSpec>& schedule, const UnitTiming& timing,
                          std::uint32_t noise)
{
    clearSound();
    randomState = noise;
    testing::internal::CaptureStdout();
    beginRenderSchedule(schedule, timing);
    std::string lines = testing::internal::GetCapturedStdout();
    for (std::int32_t done = renderedFrames(); done < SND_BUFFER_FRAMES;) {
        const std::int32_t next = renderNextTile(randomTileFrames(dice));
        if (next <= done) {
            ADD_FAILURE() << "no progress after frame " << done;
            break;
        }
        done = next;
    }
    return lines;
}

// `renders`, from the noise source's state `noise`, track by track and in
// time order, in tiles of sizes that change from tile to tile: the same
// progress lines, the same words, the same peak, the noise source left at
// the same place, and, where the render in time order keeps it whole, the
// same float mix.
void expectTiledAsTrackByTrack(ScheduleDice& dice, const std::vector<Render>& renders, const UnitTiming& timing,
                               std::uint32_t noise)
{
    std::vector<TrackSpec> rows;
    for (const Render& r : renders) {
        rows.push_back({r.channel, r.steps.data(), r.mixGain, r.leftGain, r.rightGain, r.muted});
    }
    clearSound();
    randomState = noise;
    testing::internal::CaptureStdout();
    renderSchedule(rows, timing);
    const std::string lines = testing::internal::GetCapturedStdout();
    const std::uint32_t noiseAfter = randomState;
    const MixPeak peak = mixPeak();
    std::memcpy(MixExpected, MixBuffer, sizeof MixBuffer);
    convertToPcm16();
    std::memcpy(PcmExpected, MixBuffer, sizeof MixBuffer / 2);

    EXPECT_EQ(renderInTiles(dice, rows, timing, noise), lines);
    ASSERT_EQ(std::memcmp(pcmWords(), PcmExpected, sizeof MixBuffer / 2), 0) << "the words";
    EXPECT_EQ(randomState, noiseAfter) << "the noise source";
    EXPECT_EQ(renderedPeak().magnitude, peak.magnitude);
    EXPECT_EQ(renderedPeak().frame, peak.frame);
    ASSERT_TRUE(silentOutside(MixBuffer, MixSpan)) << "the words' span";

    KeepWholeMix = true;
    renderInTiles(dice, rows, timing, noise);
    KeepWholeMix = false;
    ASSERT_TRUE(sameAsKept(MixBuffer, WholeBuffer, MixExpected)) << "the float mix";
    EXPECT_EQ(randomState, noiseAfter) << "the noise source";
}

// Many schedules of random renders, each as expectTiledAsTrackByTrack
// renders it.
class TiledSchedules : public synth_test::RenderFromProgramStart,
                       public ::testing::WithParamInterface<std::tuple<std::uint64_t, bool>> {};

TEST_P(TiledSchedules, GiveTheWordsAndTheMixOfTheRenderTrackByTrack)
{
    const auto [seed, timed] = GetParam();
    KeepWholeTracks = false;
    constexpr int Schedules = 16;
    ScheduleDice dice(seed);
    for (int schedule = 0; schedule < Schedules; ++schedule) {
        const std::uint32_t noise = dice.percent(50) ? 1u : dice.next();
        const UnitTiming timing = timed ? randomTiming(dice) : BuiltinTiming;
        std::vector<Render> renders;
        const std::uint32_t count = 1 + dice.below(6);
        std::string described;
        for (std::uint32_t n = 0; n < count; ++n) {
            renders.push_back(randomRender(dice, timed ? &timing : nullptr));
            described += "\n  " + describe(renders.back());
        }
        SCOPED_TRACE("schedule " + std::to_string(schedule) + ":" + described);
        expectTiledAsTrackByTrack(dice, renders, timing, noise);
    }
    clearSound();
    EXPECT_TRUE(silentOutside(TrackBuffer, NoSamples)) << "the last reset";
    EXPECT_TRUE(silentOutside(MixBuffer, NoSamples)) << "the last reset";
}

// Notes that come back, whose timelines the render in time order keeps and
// reads again: a few codes, or so many held so long that the timelines'
// store fills; holds short and long, past the most a timeline holds; rests
// between, and holds after them; mostly to the track's capacity, so that
// notes sound on where the render takes the store back.
std::vector<StepCode> repeatingSteps(ScheduleDice& dice, std::int32_t capacity)
{
    const bool many = dice.percent(30);
    std::vector<StepCode> codes;
    for (std::uint32_t kinds = many ? 60 : 1 + dice.below(4); codes.size() < kinds;) {
        const std::uint32_t note = dice.percent(90) ? 30 + dice.below(60) : 1 + dice.below(254);
        if (note != STEP_REST) {
            codes.push_back(static_cast<StepCode>(note));
        }
    }
    const auto length = static_cast<std::size_t>(dice.percent(60) ? capacity : 1 + dice.below(300));
    std::vector<StepCode> steps;
    while (steps.size() < length) {
        steps.push_back(codes[dice.below(static_cast<std::uint32_t>(codes.size()))]);
        const std::uint32_t holds = dice.percent(many ? 40 : 10) ? 20 + dice.below(20) : dice.below(4);
        steps.insert(steps.end(), holds, STEP_HOLD);
        if (dice.percent(20)) {
            steps.insert(steps.end(), 1 + dice.below(2), STEP_REST);
            steps.insert(steps.end(), dice.below(3), STEP_HOLD);
        }
    }
    steps.resize(length);
    if (static_cast<std::int32_t>(length) < capacity) {
        steps.push_back(STEP_END);
    }
    return steps;
}

class TiledRepeatingNotes : public synth_test::RenderFromProgramStart,
                            public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(TiledRepeatingNotes, GiveTheWordsAndTheMixOfTheRenderTrackByTrack)
{
    KeepWholeTracks = false;
    constexpr int Schedules = 6;
    ScheduleDice dice(GetParam());
    for (int schedule = 0; schedule < Schedules; ++schedule) {
        const std::uint32_t noise = dice.percent(50) ? 1u : dice.next();
        const UnitTiming timing = dice.percent(50) ? BuiltinTiming : randomTiming(dice);
        std::vector<Render> renders;
        const std::uint32_t count = 1 + dice.below(5);
        std::string described;
        for (std::uint32_t n = 0; n < count; ++n) {
            Render r = randomRender(dice, &timing);
            r.steps = repeatingSteps(dice, unitsThatFit(timing));
            renders.push_back(r);
            described += "\n  " + describe(renders.back());
        }
        SCOPED_TRACE("schedule " + std::to_string(schedule) + ":" + described);
        expectTiledAsTrackByTrack(dice, renders, timing, noise);
    }
    clearSound();
}

INSTANTIATE_TEST_SUITE_P(Seeds, TiledRepeatingNotes, ::testing::Values(7u, 8u, 9u, 10u));

INSTANTIATE_TEST_SUITE_P(Seeds, TiledSchedules,
                         ::testing::Combine(::testing::Values(20261225u, 1u, 2u, 3u), ::testing::Bool()));

// The first seed on every path; the others on the path the program takes
// on this processor, the widest.
std::vector<std::tuple<std::uint64_t, SinePath>> seedsAndPaths()
{
    std::vector<std::tuple<std::uint64_t, SinePath>> cases;
    for (const SinePath path : AllSinePaths) {
        cases.emplace_back(20261225u, path);
    }
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        cases.emplace_back(seed, activeSinePath());
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSchedules, ::testing::ValuesIn(seedsAndPaths()),
                         [](const ::testing::TestParamInfo<std::tuple<std::uint64_t, SinePath>>& info) {
                             const SinePath path = std::get<1>(info.param);
                             return std::to_string(std::get<0>(info.param)) + "_"
                                    + wave_test::sinePathTestName({path, info.index});
                         });

TEST_F(RenderSpans, TheResetClearsWhatTheRendersLeftAndNothingElseIsWritten)
{
    renderTrackQuietly({2, units({{127, 30}, {58, 1}, {0, 30}})});
    renderTrackQuietly({11, units({{0, 10}, {64, 1}, {0, 5}})});
    ASSERT_FALSE(silentOutside(TrackBuffer, NoSamples));
    ASSERT_FALSE(silentOutside(MixBuffer, NoSamples));

    clearSound();

    EXPECT_TRUE(silentOutside(TrackBuffer, NoSamples));
    EXPECT_TRUE(silentOutside(MixBuffer, NoSamples));
    EXPECT_TRUE(isEmpty(TrackSpan));
    EXPECT_TRUE(isEmpty(MixSpan));
}

} // namespace
