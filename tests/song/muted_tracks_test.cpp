// A muted track is left out of the mix, and only out of the mix: the noise
// source goes on exactly as if it had played, so every other track keeps
// its samples to the bit. Checked against the real renderer, row by row.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "reader/song_file.h"
#include "song/song_render.h"
#include "sound/sound_buffers.h"
#include "support/report_lines.h"
#include "synth/noise_draws.h"
#include "synth/random_source.h"
#include "synth/track_renderer.h"

namespace {

struct DrawsCase {
    const char* name;
    std::int32_t channel;
    std::vector<StepCode> steps;
};

std::vector<StepCode> codes(std::initializer_list<int> units, int fill = 0, int fillCode = STEP_HOLD)
{
    std::vector<StepCode> all;
    for (const int unit : units) {
        all.push_back(static_cast<StepCode>(unit));
    }
    all.insert(all.end(), static_cast<std::size_t>(fill), static_cast<StepCode>(fillCode));
    return all;
}

// Whatever the codes, skipping a track's noise leaves the source where the
// render itself leaves it, from any state.
TEST(NoiseDraws, SkippingATrackAdvancesTheNoiseAsItsRenderDoes)
{
    const DrawsCase cases[] = {
        {"channel 10: notes, holds before the first note, rests, then the end", 10, codes({0, 0, 40, 0, 127, 0, 40, 255, 40})},
        {"channel 11, ended at once", 11, codes({255})},
        {"channel 11, 1440 units without an end, codes after them unread", 11, codes({64}, 1439, 0)},
        {"channel 11: rests draw nothing", 11, codes({127, 127, 64, 127, 255})},
        {"channel 2 draws nothing", 2, codes({60, 0, 127, 60, 255})},
        {"channel 12 draws nothing", 12, codes({60, 0, 255})},
        {"a negative channel draws nothing", -10, codes({60, 0, 255})},
        {"channel 17 is skipped and draws nothing", 17, codes({60, 0, 255})},
    };
    for (const DrawsCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::uint32_t start : {1u, 0xDEADBEEFu}) {
            randomState = start;
            renderTrack({c.channel, c.steps.data(), 0.1f, 1.0f, 1.0f});
            const std::uint32_t rendered = randomState;
            randomState = start;
            skipTrackNoise(c.channel, c.steps.data());
            EXPECT_EQ(randomState, rendered);
        }
    }
    EXPECT_EQ(noiseDrawsOf(10, codes({0, 0, 40, 0, 127, 0, 40, 255, 40}).data()), 6u * 2756u);
    EXPECT_EQ(noiseDrawsOf(11, codes({64}, 1439, 0).data()), 1440u * 2756u);
}

// A song whose noise runs through every track, with a chord track whose
// voices hold after a rest on the pulse, and a last track whose samples
// overflow to infinity: mixed in with its gain of 0 it turns the mix into NaN.
const std::string LoudSong = R"(
[[render]]
channel = 10
mix = 0.3
left = 1.0
right = 0.9
steps = "E2 - E2 . | - E2 E2 -"

[[render]]
channel = 2
mix = 0.05
left = -1.0
right = 1.0
steps = "C3+G3 - . - | E3+B3+D4 - - ."

[[render]]
channel = 3
mix = 0.07
left = 1.0
right = 0.8
steps = "C5 - - -"

[[render]]
channel = 11
mix = 0.3
left = 1.0
right = 1.0
steps = "- E4 - - | E4 . E4 -"

[[render]]
channel = 1
mix = 0
left = 3e38
right = 1.0
steps = "A4 - - -"
)";

std::vector<float> mixNow()
{
    return std::vector<float>(MixBuffer, MixBuffer + SND_BUFFER_SAMPLES);
}

// The song's renders as the renderer plays them one by one, but with the
// mix as it was before each muted one: what leaving it out means.
std::vector<float> renderedLeavingOut(const Song& song, const std::vector<bool>& leftOut)
{
    randomState = 1;
    clearSound();
    const std::vector<TrackSpec>& rows = song.renders;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TrackSpec& row = rows[r];
        const std::vector<float> before = leftOut[r] ? mixNow() : std::vector<float>{};
        const SampleSpan spanBefore = MixSpan;
        renderTrack(row);
        if (leftOut[r]) {
            std::memcpy(MixBuffer, before.data(), before.size() * sizeof(float));
            MixSpan = spanBefore;
        }
    }
    return mixNow();
}

Song parsedSong(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_TRUE(parseSong(text, "loud.toml", song, report)) << wave_test::problemLine(report);
    return song;
}

::testing::AssertionResult sameSamples(const std::vector<float>& a, const std::vector<float>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) {
            return ::testing::AssertionFailure() << "sample " << i << ": " << a[i] << " against " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Each render muted on its own, then each heard alone: the rest of the mix
// is exactly what the renders give with that one left out.
TEST(MutedTracks, LeaveEveryOtherSampleOfTheMixAsItWas)
{
    const Song song = parsedSong(LoudSong);
    ASSERT_EQ(song.renders.size(), 7u);
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        for (const bool alone : {false, true}) {
            SCOPED_TRACE((alone ? "heard alone: render " : "muted: render ") + std::to_string(r + 1));
            Song heard = song;
            std::vector<bool> leftOut(song.renders.size(), alone);
            leftOut[r] = !alone;
            for (std::size_t other = 0; other < song.renders.size(); ++other) {
                heard.renders[other].muted = leftOut[other];
            }
            randomState = 1;
            renderSong(heard);
            const std::vector<float> muted = mixNow();
            EXPECT_TRUE(sameSamples(muted, renderedLeavingOut(song, leftOut)));
        }
    }
}

// What mixing with a gain of 0 would do instead: a muted track is not that.
TEST(MutedTracks, AreNotMixedInWithAGainOfZero)
{
    Song song = parsedSong(LoudSong);
    randomState = 1;
    renderSong(song);
    std::size_t notANumber = 0;
    for (const float sample : mixNow()) {
        notANumber += sample != sample ? 1 : 0;
    }
    EXPECT_GT(notANumber, 0u) << "the last render's gain of 0 meets its own infinite samples";

    song.renders.back().muted = true;
    randomState = 1;
    renderSong(song);
    for (const float sample : mixNow()) {
        ASSERT_EQ(sample, sample) << "a muted render adds nothing, not even 0 x infinity";
    }
}

} // namespace
