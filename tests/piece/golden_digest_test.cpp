// The whole piece as the device receives it. The golden digests pin every bit
// of the mix and of its PCM; the other cases say in plain terms what a
// changed digest may have broken: when each track enters, and how loud the
// mix gets.

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <string>

#include "effects/track_chain.h"
#include "output/pcm16.h"
#include "piece/track_schedule.h"
#include "song/song_render.h"
#include "sound/sound_buffers.h"
#include "support/golden_digests.h"
#include "support/sha256.h"
#include "support/sine_paths.h"
#include "synth/random_source.h"
#include "synth/track_renderer.h"

namespace {

// The piece as the program renders it: the noise source at its first draw.
void renderPieceFromProgramStart()
{
    randomState = 1;
    renderPiece();
}

struct KnownDigest {
    std::string message;
    const char* digest;
};

TEST(Sha256, GivesTheKnownDigestsAcrossBlockBoundaries)
{
    const KnownDigest cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // 55 bytes: the length still fits the last block; 56: it does not.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const KnownDigest& known : cases) {
        EXPECT_EQ(sha256Hex(known.message.data(), known.message.size()), known.digest)
            << known.message.size() << " bytes";
    }
}

struct TrackEntry {
    int row;
    int firstFrame; // the first frame of the finished track that is not silent
};

TEST(WholePiece, EachTrackEntersAtItsFirstNote)
{
    const TrackEntry cases[] = {
        {1, 2 * SND_UNIT_FRAMES},   // 0.25 s
        {2, 2 * SND_UNIT_FRAMES},   // 0.25 s
        {3, 0},                     // from the start
        {4, 64 * SND_UNIT_FRAMES},  // bar 2, 8.0 s
        {5, 256 * SND_UNIT_FRAMES}, // bar 8, 32.0 s
        {6, 128 * SND_UNIT_FRAMES}, // bar 4, 16.0 s
        {7, 126 * SND_UNIT_FRAMES}, // the end of bar 3, 15.75 s
    };
    randomState = 1;
    clearSound();
    KeepWholeTracks = true;
    for (const TrackEntry& entry : cases) {
        const TrackSpec& track = TrackSchedule[entry.row - 1];
        renderTrack(track);
        int first = -1;
        for (int i = 0; i < SND_BUFFER_SAMPLES && first < 0; ++i) {
            if (TrackBuffer[i] != 0.0f) {
                first = i / 2;
            }
        }
        EXPECT_EQ(first, entry.firstFrame) << "row " << entry.row;
    }
    KeepWholeTracks = false;
}

TEST(WholePiece, MixPeaksNearThreeQuartersOfFullScaleAndNoSampleWraps)
{
    renderPieceFromProgramStart();
    double peak = 0.0;
    int peakSample = -1;
    int wrapping = 0;
    for (int i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        const double magnitude = std::fabs(static_cast<double>(MixBuffer[i]));
        if (magnitude > peak) {
            peak = magnitude;
            peakSample = i;
        }
        // The conversion truncates x * 32767 to 16 bits; from 32768 on it wraps.
        if (!(magnitude * 32767.0 < 32768.0)) {
            ++wrapping;
        }
    }
    EXPECT_EQ(wrapping, 0);
    EXPECT_GT(peak, 0.75) << std::setprecision(17) << "at sample " << peakSample;
    EXPECT_LT(peak, 0.80) << std::setprecision(17) << "at sample " << peakSample;
}

TEST(WholePiece, MixAndPcmMatchTheirGoldenDigests)
{
    renderPieceFromProgramStart();
    EXPECT_EQ(sha256Hex(MixBuffer, sizeof MixBuffer), GoldenMixDigest);
    convertToPcm16();
    EXPECT_EQ(sha256Hex(MixBuffer, PcmBytes), GoldenPcmDigest);
}

// Every path a processor may take to the sines gives the same piece; each
// that this one cannot run is skipped, and says so.
class OnEverySinePath : public ::testing::TestWithParam<SinePath> {};

TEST_P(OnEverySinePath, MixAndPcmMatchTheirGoldenDigests)
{
    SKIP_UNLESS_SINE_PATH_RUNS(GetParam());
    const wave_test::SinePathInUse path(GetParam());
    renderPieceFromProgramStart();
    EXPECT_EQ(sha256Hex(MixBuffer, sizeof MixBuffer), GoldenMixDigest);
    convertToPcm16();
    EXPECT_EQ(sha256Hex(MixBuffer, PcmBytes), GoldenPcmDigest);
}

INSTANTIATE_TEST_SUITE_P(Paths, OnEverySinePath, ::testing::ValuesIn(AllSinePaths), wave_test::sinePathTestName);

} // namespace
