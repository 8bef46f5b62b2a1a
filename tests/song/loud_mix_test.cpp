// The warning of a mix beyond full scale names the tracks that make its
// loudest sample, from what each added there in the render itself, and one
// factor for the mix gains that brings the peak below 1.0.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/loud_mix.h"
#include "reader/song_file.h"
#include "song/song_render.h"
#include "support/report_lines.h"
#include "synth/random_source.h"

namespace {

// EXPECT is used because ASSERT needs a function returning void; after a failed parse the caller
// still gets the song and goes on.
Song parsed(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_TRUE(parseSong(text, "loud.toml", song, report)) << wave_test::problemLine(report);
    return song;
}

std::string renderedWarning(const Song& song)
{
    randomState = 1;
    testing::internal::CaptureStdout();
    const MixPeak peak = renderScheduleWords(song.renders, song.timing);
    testing::internal::GetCapturedStdout();
    // peakShares() takes no argument and speaks of the render just done, so nothing else may
    // render in between.
    return loudMixWarning(song.renders, peak, peakShares());
}

// Builds one [[render]] table. Joining several results gives a song whose tracks the warning
// numbers from 1 in that order.
std::string track(int channel, const char* mix, const char* left, const char* steps)
{
    return std::string("[[render]]\nchannel = ") + std::to_string(channel) + "\nmix = " + mix + "\nleft = " + left
           + "\nright = 1\nsteps = \"" + steps + "\"\n";
}

struct LoudCase {
    const char* name;
    std::string song;
    std::string warning;
};

TEST(LoudMix, TheWarningNamesTheTracksThatMakeThePeakAndOneFactorForTheGains)
{
    // A lone A4 peaks a little below its gain, hence 1.99 for a gain of 2. The two voices of A4+A4
    // at 0.7 add up to 1.40, and -0.2 against 1.5 leaves 1.30. The factor follows from the peak:
    // 0.50 x 1.99 = 0.995 stays below 1.0.
    const LoudCase cases[] = {
        {"one track", track(4, "2", "1", "A4"),
         "warning: the mix reaches 1.99 times full scale at 0.00 s, most of it from track 1 (1.99); beyond 1.0 its "
         "16-bit words wrap around to the other sign: multiply every mix gain by 0.50 or less"},
        {"a quiet track is not named, and a chord's voices count as their track's",
         track(4, "0.01", "1", "A4") + track(4, "0.7", "1", "A4+A4") + track(4, "0.6", "1", "A4"),
         "warning: the mix reaches 2.00 times full scale at 0.00 s, most of it from tracks 2 (1.40), 3 (0.60) and "
         "1 (0.01); beyond 1.0 its 16-bit words wrap around to the other sign: multiply every mix gain by 0.49 or "
         "less"},
        {"a track against the peak's sign is not one of its causes",
         track(4, "1.5", "1", "A4") + track(4, "-0.2", "1", "A4"),
         "warning: the mix reaches 1.30 times full scale at 0.00 s, most of it from track 1 (1.50); beyond 1.0 its "
         "16-bit words wrap around to the other sign: multiply every mix gain by 0.77 or less"},
        {"at full scale the words do not wrap", track(4, "1", "1", "A4"), ""},
    };
    for (const LoudCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderedWarning(parsed(c.song)), c.warning);
    }
}

TEST(LoudMix, TheFactorBringsEveryPeakBelowFullScale)
{
    // The peaks run from just past full scale to near the largest float. From 100.0 on, two
    // decimals no longer do: 0.01 x 100 is exactly 1.0, which fails, while 0.009 gives 0.90,
    // inside the window that the checks allow.
    for (const double peak : {1.0001, 1.25, 2.0, 3.0, 99.9, 100.0, 1234.5, 3.0e38}) {
        SCOPED_TRACE(peak);
        const double factor = quieterGainFactor(peak);
        EXPECT_GT(factor, 0.0);
        EXPECT_LT(factor * peak, 1.0);
        EXPECT_GT(factor * peak, 0.89) << "not lower than it needs to be";
    }
}

} // namespace
