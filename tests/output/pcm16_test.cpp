// The conversion of the mix to the 16-bit words the device plays: times
// 32767, truncated toward zero, low 16 bits kept, in place.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <vector>

#include "output/pcm16.h"
#include "player/playback.h"
#include "player/sound_reset.h"
#include "sound/sound_buffers.h"
#include "support/recording_device.h"

namespace {

// Word i of the converted buffer, read as the device reads it.
std::int16_t wordAt(const void* base, std::int32_t i)
{
    std::int16_t word;
    std::memcpy(&word, static_cast<const unsigned char*>(base) + 2 * static_cast<std::size_t>(i),
                sizeof word);
    return word;
}

class PcmConversion : public testing::Test {
protected:
    void SetUp() override
    {
        recording::clear();
        WaveOutHandle = nullptr;
        clearSound();
    }
};

TEST_F(PcmConversion, SamplesTruncateTowardZeroAndWrapPastSixteenBits)
{
    struct Case {
        float sample;
        std::int16_t word;
    };
    const Case cases[] = {
        {1.0f, 32767},
        {-1.0f, -32767},
        {0.5f, 16383}, // 16383.5: truncated, not rounded
        {-0.5f, -16383},
        {static_cast<float>(1.0 / 32767.0), 0}, // its product is just below 1
        {static_cast<float>(-1.0 / 32767.0), 0},
        {static_cast<float>(1.5 / 32767.0), 1},
        {static_cast<float>(-1.5 / 32767.0), -1},
        {0.0f, 0},
        {-0.0f, 0},
        {1.000030517578125f, 32767}, // 32767.99997, the last product that fits
        {1.00006103515625f, -32768}, // 32768.99994, the first that wraps
        {1.0001f, -32766}, // 32770.28
        {-1.0001f, 32766},
        {2.0f, -2},
        {-2.0f, 2},
        {4.0f, -4},
        // Past the range of a 32-bit integer the truncation gives -2^31,
        // whose low 16 bits are the word 0.
        {70000.0f, 0}, // 2.29e9
        {-70000.0f, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    std::int32_t i = 0;
    for (const Case& c : cases) {
        MixBuffer[i++] = c.sample;
    }
    MixSpan = WholeBuffer;

    convertToPcm16();

    i = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(wordAt(MixBuffer, i), c.word) << "sample " << std::setprecision(17) << c.sample;
        ++i;
    }
}

TEST_F(PcmConversion, EveryWordLandsAtItsSampleIndexAndThePlayedBlockEndsWithTheLast)
{
    // Seven levels in turn, left and right alternating through them, so a
    // swapped side or a word written over one not yet read shows up.
    struct Level {
        float sample;
        std::int16_t word;
    };
    const Level levels[] = {{1.0f, 32767}, {-1.0f, -32767}, {0.5f, 16383},  {-0.5f, -16383},
                            {0.25f, 8191}, {0.0f, 0},       {-0.25f, -8191}};
    constexpr std::int32_t LevelCount = sizeof levels / sizeof levels[0];
    std::vector<std::int16_t> expected(SND_BUFFER_SAMPLES);
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        MixBuffer[i] = levels[i % LevelCount].sample;
        expected[i] = levels[i % LevelCount].word;
    }
    MixBuffer[SND_BUFFER_SAMPLES - 1] = 0.75f;
    expected[SND_BUFFER_SAMPLES - 1] = 24575;
    MixSpan = WholeBuffer;

    convertToPcm16();
    startPlayback();

    ASSERT_GE(recording::calls.size(), 3u);
    const WAVEHDR& played = recording::calls[2].header;
    ASSERT_EQ(played.lpData, reinterpret_cast<char*>(MixBuffer));
    ASSERT_EQ(played.dwBufferLength, 2u * SND_BUFFER_SAMPLES);
    EXPECT_EQ(wordAt(played.lpData, 0), 32767); // left of frame 0
    EXPECT_EQ(wordAt(played.lpData, 1), -32767); // its right
    std::int32_t wrong = 0;
    for (std::int32_t i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        if (wordAt(played.lpData, i) != expected[i] && wrong++ < 5) {
            ADD_FAILURE() << "word " << i << " is " << wordAt(played.lpData, i) << ", expected "
                          << expected[i];
        }
    }
    EXPECT_EQ(wrong, 0);
    // Past the block the storage still holds the second half of the mix as
    // it was; the device is never told about it.
    float stale;
    std::memcpy(&stale, played.lpData + played.dwBufferLength, sizeof stale);
    EXPECT_EQ(stale, levels[(SND_BUFFER_SAMPLES / 2) % LevelCount].sample);
}

} // namespace
