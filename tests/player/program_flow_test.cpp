// What the program hands the system, checked against a recording device.

#include <gtest/gtest.h>

#include <cstring>

#include "player/notice_text.h"
#include "player/playback.h"
#include "player/program_flow.h"
#include "player/sound_reset.h"
#include "sound/sound_buffers.h"
#include "support/expected_output.h"
#include "support/recording_device.h"

namespace {

// The recorder and WaveOutHandle are globals that outlive a test, so both are reset before each
// one. The sample buffers are not; a test that needs them dirty writes them itself.
class ProgramFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        recording::clear();
        WaveOutHandle = nullptr;
    }
};

bool allZero(const float* samples)
{
    for (int i = 0; i < SND_BUFFER_SAMPLES; ++i) {
        // Comparing bytes instead of values tells -0.0f from 0.0f, which == would call equal. The
        // pointer must lead to SND_BUFFER_SAMPLES samples.
        if (std::memcmp(&samples[i], "\0\0\0\0", 4) != 0) {
            return false;
        }
    }
    return true;
}

TEST_F(ProgramFlow, PlaybackOpensTheMapperForSixteenBitStereoAndQueuesTheWholeMixOnce)
{
    startPlayback();

    ASSERT_EQ(recording::kinds(),
              (std::vector<CallKind>{CallKind::Open, CallKind::PrepareHeader, CallKind::Write}));
    const RecordedCall& open = recording::calls[0];
    EXPECT_EQ(open.deviceId, WAVE_MAPPER);
    // The number is checked beside the name, so a changed definition of WAVE_MAPPER is caught too.
    EXPECT_EQ(open.deviceId, 0xFFFFFFFFu);
    EXPECT_EQ(open.callback, 0u);
    EXPECT_EQ(open.instance, 0u);
    EXPECT_EQ(open.flags, CALLBACK_NULL);
    EXPECT_EQ(open.formatAddress, &WaveFormat);
    EXPECT_EQ(open.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(open.format.nChannels, 2);
    EXPECT_EQ(open.format.nSamplesPerSec, 22050u);
    EXPECT_EQ(open.format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(open.format.nBlockAlign, 4);
    EXPECT_EQ(open.format.wBitsPerSample, 16);
    EXPECT_EQ(open.format.cbSize, 0);
    EXPECT_EQ(WaveOutHandle, recording::deviceHandle());

    // Calls 1 and 2, the prepare and the write, must both be given the one global header with the
    // same contents.
    for (int i = 1; i <= 2; ++i) {
        const RecordedCall& call = recording::calls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(call.device, recording::deviceHandle());
        EXPECT_EQ(call.headerAddress, &WaveHeader);
        EXPECT_EQ(call.headerSize, sizeof(WAVEHDR));
        EXPECT_EQ(call.header.lpData, reinterpret_cast<char*>(MixBuffer));
        // 180 s at 88200 bytes per second: the whole block goes out as a single buffer.
        EXPECT_EQ(call.header.dwBufferLength, 15876000u);
        EXPECT_EQ(call.header.dwBytesRecorded, 0u);
        EXPECT_EQ(call.header.dwUser, 0u);
        // This holds for the write as well, so the recorder does not set WHDR_PREPARED as a real
        // device would.
        EXPECT_EQ(call.header.dwFlags, 0u);
        EXPECT_EQ(call.header.dwLoops, 1u);
        EXPECT_EQ(call.header.lpNext, nullptr);
        EXPECT_EQ(call.header.reserved, 0u);
    }
}

TEST_F(ProgramFlow, AFailedOpenStillPreparesAndWritesWithTheNullHandle)
{
    recording::openResult = MMSYSERR_NODRIVER;

    startPlayback();

    ASSERT_EQ(recording::kinds(),
              (std::vector<CallKind>{CallKind::Open, CallKind::PrepareHeader, CallKind::Write}));
    // The program does not stop at a failed open; it passes the null handle on and leaves the
    // refusal to the device.
    EXPECT_EQ(recording::calls[1].device, nullptr);
    EXPECT_EQ(recording::calls[2].device, nullptr);
    EXPECT_EQ(WaveOutHandle, nullptr);
}

TEST_F(ProgramFlow, ResetClosesTheHeldDeviceOnceAndForgetsIt)
{
    // The handle must be forgotten even when the close reports an error, or the next reset would
    // close it again.
    for (MMRESULT closeResult : {MMSYSERR_NOERROR, MMSYSERR_INVALHANDLE}) {
        SCOPED_TRACE(closeResult);
        recording::clear();
        recording::closeResult = closeResult;
        WaveOutHandle = recording::deviceHandle();
        TrackBuffer[12345] = 1.0f;
        // A negative zero in the very last sample shows whether the clearing reaches the end and
        // leaves true zero bits.
        MixBuffer[SND_BUFFER_SAMPLES - 1] = -0.0f;
        // The samples above are written straight into the buffers, so both spans are widened by
        // hand to cover them.
        TrackSpan = WholeBuffer;
        MixSpan = WholeBuffer;

        resetSound();
        // The second call finds the handle already null, so only one Close may be recorded.
        resetSound();

        ASSERT_EQ(recording::kinds(), std::vector<CallKind>{CallKind::Close});
        EXPECT_EQ(recording::calls[0].device, recording::deviceHandle());
        EXPECT_EQ(WaveOutHandle, nullptr);
        EXPECT_TRUE(allZero(TrackBuffer));
        EXPECT_TRUE(allZero(MixBuffer));
    }
}

TEST_F(ProgramFlow, ResetWithoutADeviceMakesNoCall)
{
    resetSound();
    EXPECT_TRUE(recording::calls.empty());
}

TEST_F(ProgramFlow, TheProgramPlaysWaitsInTheNoticeThenClosesAndExitsZero)
{
    // Without a device the run differs only in the missing Close: the output, the notice and the
    // exit code stay the same.
    for (MMRESULT openResult : {MMSYSERR_NOERROR, MMSYSERR_NODRIVER}) {
        SCOPED_TRACE(openResult);
        recording::clear();
        recording::openResult = openResult;
        testing::internal::CaptureStdout();

        const int exitCode = runProgram();

        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(out, ExpectedProgressLines);
        std::vector<CallKind> expected{CallKind::Open, CallKind::PrepareHeader, CallKind::Write,
                                       CallKind::MessageBox};
        if (openResult == MMSYSERR_NOERROR) {
            expected.push_back(CallKind::Close);
        }
        // This stops the test on a mismatch, so that calls[3] below is sure to exist and to be the
        // message box.
        ASSERT_EQ(recording::kinds(), expected);
        const RecordedCall& notice = recording::calls[3];
        EXPECT_EQ(notice.owner, nullptr);
        EXPECT_EQ(notice.caption, "Wave");
        // The explicit length compares exactly 76 characters and does not rely on a terminator in
        // NoticeText.
        EXPECT_EQ(notice.text, std::string(NoticeText, 76));
        EXPECT_EQ(notice.style, MB_OK);
        EXPECT_EQ(WaveOutHandle, nullptr);
        EXPECT_TRUE(allZero(MixBuffer));
        EXPECT_TRUE(allZero(TrackBuffer));
    }
}

} // namespace
