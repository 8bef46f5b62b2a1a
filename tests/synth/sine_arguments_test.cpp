// Every sine that the built-in piece and each example song take, put to
// every path to the sines that this processor runs: after the rounding the
// formula applies (to single precision; channel 1's detune sine after its
// subtraction), each must give the single that the C library's sine gives.
// The arguments are those of the render on the C library's sine, caught as
// the instruments hand them over. The counts are printed: how many sines,
// how many of the paths' doubles differ from the C library's before the
// rounding, and how many differences of a single those would make, as
// expected by chance.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "piece/track_schedule.h"
#include "reader/song_file.h"
#include "song/song_render.h"
#include "support/report_lines.h"
#include "support/sine_paths.h"
#include "support/source_files.h"
#include "synth/random_source.h"
#include "synth/sine_lanes.h"

namespace {

struct PathTally {
    std::uint64_t sines = 0;
    std::uint64_t differentDoubles = 0;
    std::uint64_t differentSingles = 0;
    double expectedDifferentSingles = 0.0; ///< by chance, from where the doubles differ
    std::string firstDifference;
};

PathTally Tallies[std::size(AllSinePaths)];

// The spacing of singles at |x|.
double singleSpacing(double x)
{
    const float f = std::fabs(static_cast<float>(x));
    return static_cast<double>(std::nextafter(f, 2.0f * f + 1.0f)) - f;
}

void tallyPath(SinePath path, const double* x, const float* minuend, std::int32_t count)
{
    PathTally& tally = Tallies[static_cast<int>(path)];
    std::vector<double> sines(static_cast<std::size_t>(count));
    sinesOn(path, x, sines.data(), count);
    for (std::int32_t i = 0; i < count; ++i) {
        const double want = std::sin(x[i]);
        const double got = sines[i];
        ++tally.sines;
        if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want)) {
            continue;
        }
        ++tally.differentDoubles;
        const double base = minuend == nullptr ? 0.0 : static_cast<double>(minuend[i]);
        const double exact = minuend == nullptr ? want : base - want;
        const float wantSingle = static_cast<float>(exact);
        const float gotSingle = static_cast<float>(minuend == nullptr ? got : base - got);
        // A shift of the double by d moves the rounded single with a chance
        // of d over the spacing of singles there.
        tally.expectedDifferentSingles += std::min(1.0, std::fabs(got - want) / singleSpacing(exact));
        if (std::bit_cast<std::uint32_t>(gotSingle) != std::bit_cast<std::uint32_t>(wantSingle)
            && tally.differentSingles++ == 0) {
            tally.firstDifference = "sin(" + std::to_string(x[i]) + ")";
        }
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
    for (PathTally& tally : Tallies) {
        tally = {};
    }
    const wave_test::SinePathInUse reference(SinePath::Scalar);
    watchSines(tallyEveryPath);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    randomState = 1;
    render();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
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
        const PathTally& tally = Tallies[static_cast<int>(path)];
        std::cout << what << ", " << sinePathName(path) << ": " << tally.sines << " sines, "
                  << tally.differentDoubles << " doubles differ from the C library's, "
                  << tally.differentSingles << " singles (" << tally.expectedDifferentSingles
                  << " expected by chance)\n";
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
    EXPECT_EQ(Tallies[static_cast<int>(activeSinePath())].sines, 6708104u);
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
