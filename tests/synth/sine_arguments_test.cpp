// Every sine that the built-in piece and each example song take, put to
// every path to the sines that this processor runs: after the rounding the
// formula applies (to single precision; channel 1's detune sine after its
// subtraction), each rounded form must give the single that the C
// library's sine gives. The arguments are those of the render on the C
// library's sine, caught as the instruments hand them over. The counts are
// printed: how many sines, how many of the paths' own doubles differ from
// the C library's before the rounding, and how many of those would have
// changed a single, had the rounded forms not taken the C library's sine
// where a double was in doubt.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "piece/track_schedule.h"
#include "reader/song_file.h"
#include "song/song_render.h"
#include "sound/float_bits.h"
#include "support/exact_float.h"
#include "support/report_lines.h"
#include "support/sine_paths.h"
#include "support/source_files.h"
#include "synth/random_source.h"
#include "synth/sine_lanes.h"

namespace {

struct PathTally {
    std::uint64_t sines = 0;
    std::uint64_t differentDoubles = 0;
    std::uint64_t changedSingles = 0; ///< by the path's own double
    std::uint64_t differentSingles = 0; ///< by the rounded forms
    std::string firstDifference;
};

std::map<SinePath, PathTally> Tallies;

void tallyPath(SinePath path, const double* x, const float* minuend, std::int32_t count)
{
    PathTally& tally = Tallies[path];
    std::vector<double> sines(static_cast<std::size_t>(count));
    std::vector<float> rounded(static_cast<std::size_t>(count));
    sinesOn(path, x, sines.data(), count);
    if (minuend == nullptr) {
        roundedSinesOn(path, x, rounded.data(), count);
    } else {
        roundedSineDifferencesOn(path, minuend, x, rounded.data(), count);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const double want = std::sin(x[i]);
        const double base = minuend == nullptr ? 0.0 : static_cast<double>(minuend[i]);
        const float wantSingle = static_cast<float>(minuend == nullptr ? want : base - want);
        ++tally.sines;
        if (!wave_test::sameBits(rounded[i], wantSingle) && tally.differentSingles++ == 0) {
            tally.firstDifference = "sin(" + wave_test::exact(x[i]) + ")";
        }
        if (bitsOf(sines[i]) == bitsOf(want)) {
            continue;
        }
        ++tally.differentDoubles;
        const float ownSingle = static_cast<float>(minuend == nullptr ? sines[i] : base - sines[i]);
        tally.changedSingles += !wave_test::sameBits(ownSingle, wantSingle);
    }
}

void tallyEveryPath(const double* x, const float* minuend, std::int32_t count)
{
    for (const SinePath path : AllSinePaths) {
        if (path != SinePath::Scalar && canRunSinePath(path)) {
            tallyPath(path, x, minuend, count);
        }
    }
}

// The render on the C library's sine, every sine it takes put to every path.
template <class Render> void tallySinesOf(Render render)
{
    Tallies.clear();
    const wave_test::SinePathInUse reference(SinePath::Scalar);
    watchSines(tallyEveryPath);
    // The render's progress lines are kept out of the tests' output; under
    // Node, whose streams the test cannot take over, they stay in it.
#if !defined(__EMSCRIPTEN__)
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
#endif
    randomState = 1;
    render();
#if !defined(__EMSCRIPTEN__)
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
#endif
    watchSines(nullptr);
}

void expectEveryPathRoundsAsTheCLibrary(const std::string& what)
{
    for (const SinePath path : AllSinePaths) {
        if (path == SinePath::Scalar) {
            continue;
        }
        if (!canRunSinePath(path)) {
            std::cout << what << ": the " << sinePathName(path) << " path skipped, as this processor cannot run it\n";
            continue;
        }
        const PathTally& tally = Tallies[path];
        std::cout << what << ", " << sinePathName(path) << ": " << tally.sines << " sines, "
                  << tally.differentDoubles << " doubles differ from the C library's, " << tally.changedSingles
                  << " of them would change a single\n";
        EXPECT_GT(tally.sines, 0u) << what;
        EXPECT_EQ(tally.differentSingles, 0u) << what << " on the " << sinePathName(path) << " path, first at "
                                               << tally.firstDifference;
    }
}

TEST(EverySine, OfThePieceRoundsAsTheCLibrarysOnEveryPath)
{
    tallySinesOf([] { renderPiece(); });
    // The instruments' sines over the rendered units; the silence before a
    // track's first note takes none.
    EXPECT_EQ(Tallies[activeSinePath()].sines, 6708104u);
    expectEveryPathRoundsAsTheCLibrary("the piece");
}

TEST(EverySine, OfEveryExampleSongRoundsAsTheCLibrarysOnEveryPath)
{
    std::vector<std::filesystem::path> songs;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(WAVE_SOURCE_DIR) + "/songs")) {
        if (entry.path().extension() == ".toml") {
            songs.push_back(entry.path());
        }
    }
    std::sort(songs.begin(), songs.end());
    ASSERT_GE(songs.size(), 3u);
    for (const std::filesystem::path& file : songs) {
        const std::string name = "songs/" + file.filename().string();
        SCOPED_TRACE(name);
        Song song;
        SongReport report;
        ASSERT_TRUE(parseSong(wave_test::sourceFileText(name), name, song, report)) << wave_test::problemLine(report);
        tallySinesOf([&] { renderSong(song); });
        expectEveryPathRoundsAsTheCLibrary(name);
    }
}

} // namespace
