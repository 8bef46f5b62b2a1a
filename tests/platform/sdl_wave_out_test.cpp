// The wave-out device over SDL, on SDL's disk output (which writes every
// buffer it plays to a file) and on outputs that cannot play. Every case
// runs in a process of its own, so each one picks its output afresh.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/sdl_process.h"
#include "platform/wave_out.h"

namespace {

// The layer asks the device for 4096 frames of 4 bytes per buffer.
constexpr std::size_t DeviceBufferBytes = 4096 * 4;
// A device that does not answer is given up within a few seconds (5); a
// call that takes this long has waited for it.
constexpr auto LongerThanAnyDeadline = std::chrono::seconds(30);

WAVEFORMATEX pcm16Stereo()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.nAvgBytesPerSec = 88200;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    return format;
}

std::string temporaryPath(const char* name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && dir[0] != '\0' ? dir : "/tmp") + "/wave-sdl-test-" +
           std::to_string(getpid()) + "-" + name;
}

long long fileSize(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A header for the whole of `block`, played once.
WAVEHDR headerFor(std::vector<char>& block)
{
    WAVEHDR header{};
    header.lpData = block.data();
    header.dwBufferLength = static_cast<DWORD>(block.size());
    header.dwLoops = 1;
    return header;
}

// Waits, up to 10 s, until the device has written `bytes` to `path`.
void waitUntilWritten(const std::string& path, long long bytes)
{
    for (int waited = 0; fileSize(path) < bytes && waited < 10000; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The disk output, one buffer per millisecond into a file of this case.
class DiskDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);
    }
    void TearDown() override { std::remove(path.c_str()); }

    const std::string path = temporaryPath("device.raw");
};

TEST(SdlWaveOut, OpenFailsWithANullHandleWhereNothingCanBeHeard)
{
    for (const char* driver : {"wave-test-no-such-driver", "dummy"}) {
        SCOPED_TRACE(driver);
        setenv("SDL_AUDIODRIVER", driver, 1);
        const WAVEFORMATEX format = pcm16Stereo();
        HWAVEOUT device = reinterpret_cast<HWAVEOUT>(std::uintptr_t{1});
        testing::internal::CaptureStdout();

        const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);

        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_NE(result, MMSYSERR_NOERROR);
        EXPECT_EQ(device, nullptr);
    }
}

TEST(SdlWaveOut, CallsOnTheNullHandleOfAFailedOpenAreRefusedHarmlessly)
{
    char block[16] = {};
    WAVEHDR header{};
    header.lpData = block;
    header.dwBufferLength = sizeof block;
    header.dwLoops = 1;

    EXPECT_NE(waveOutPrepareHeader(nullptr, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_NE(waveOutWrite(nullptr, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_NE(waveOutClose(nullptr), MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, 0u);
}

TEST_F(DiskDevice, OpenRefusesAFormatItWouldHaveToChange)
{
    struct Row {
        const char* what;
        WORD tag, channels, bits, blockAlign;
    };
    for (const Row& row : {Row{"not PCM", 3, 2, 16, 4}, Row{"24-bit samples", 1, 2, 24, 6},
                           Row{"six channels", 1, 6, 16, 12}, Row{"frame size off", 1, 2, 16, 2}}) {
        SCOPED_TRACE(row.what);
        WAVEFORMATEX format = pcm16Stereo();
        format.wFormatTag = row.tag;
        format.nChannels = row.channels;
        format.wBitsPerSample = row.bits;
        format.nBlockAlign = row.blockAlign;
        HWAVEOUT device = nullptr;

        EXPECT_NE(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        EXPECT_EQ(device, nullptr);
    }
}

// The block is played from its first byte to its last, once, at a buffer
// boundary; silence follows until the close, and nothing after it.
TEST_F(DiskDevice, PlaysTheBlockOnceThenSilenceAndCloseStopsTheDevice)
{
    std::vector<char> block(3 * DeviceBufferBytes + 100);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<char>(1 + i % 251);
    }
    WAVEHDR header = headerFor(block);
    const WAVEFORMATEX format = pcm16Stereo();
    HWAVEOUT device = nullptr;

    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    const long long wanted = static_cast<long long>(block.size() + 8 * DeviceBufferBytes);
    waitUntilWritten(path, wanted);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const long long closedAt = fileSize(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    EXPECT_EQ(fileSize(path), closedAt) << "the device went on playing after the close";
    const std::vector<char> played = readFile(path);
    ASSERT_GE(played.size(), static_cast<std::size_t>(wanted));
    std::size_t start = 0;
    while (start < played.size() && played[start] == 0) {
        ++start;
    }
    EXPECT_EQ(start % DeviceBufferBytes, 0u) << "the block starts at byte " << start;
    ASSERT_GE(played.size(), start + block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), played.begin() + static_cast<std::ptrdiff_t>(start)));
    for (std::size_t i = start + block.size(); i < played.size(); ++i) {
        ASSERT_EQ(played[i], 0) << "sound after the block at byte " << i;
    }
    EXPECT_NE(header.dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE) << "the handle outlived its close";
}

// The offset of the first byte that is not zero, or the size when none is.
std::size_t firstSound(const std::vector<char>& played)
{
    return static_cast<std::size_t>(std::find_if(played.begin(), played.end(), [](char c) { return c != 0; }) -
                                    played.begin());
}

// Bytes that are never zero, each block its own, so that a block out of
// place or cut shows.
std::vector<char> numberedBlock(std::size_t size, int block)
{
    std::vector<char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(1 + (i + 97 * static_cast<std::size_t>(block)) % 251);
    }
    return bytes;
}

DWORD positionIn(HWAVEOUT device, UINT unit)
{
    MMTIME time{};
    time.wType = unit;
    EXPECT_EQ(waveOutGetPosition(device, &time, sizeof time), MMSYSERR_NOERROR);
    EXPECT_EQ(time.wType, unit);
    return unit == TIME_SAMPLES ? time.u.sample : unit == TIME_MS ? time.u.ms : time.u.cb;
}

// Blocks of sizes that end inside a device buffer and beyond it, queued at
// once, play back to back in the order written: a stream without a gap.
TEST_F(DiskDevice, QueuedBlocksPlayOneAfterAnotherWithoutAGap)
{
    std::vector<std::vector<char>> blocks;
    std::vector<WAVEHDR> headers;
    for (const std::size_t size : {std::size_t{1000}, DeviceBufferBytes + 4, std::size_t{4}, 2 * DeviceBufferBytes}) {
        blocks.push_back(numberedBlock(size, static_cast<int>(blocks.size())));
    }
    for (std::vector<char>& block : blocks) {
        headers.push_back(headerFor(block));
    }
    const WAVEFORMATEX format = pcm16Stereo();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<char> stream;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        stream.insert(stream.end(), blocks[i].begin(), blocks[i].end());
    }
    EXPECT_EQ(waveOutWrite(device, &headers.back(), sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers.back(), sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    waitUntilWritten(path, static_cast<long long>(stream.size() + 8 * DeviceBufferBytes));

    EXPECT_EQ(positionIn(device, TIME_BYTES), stream.size());
    EXPECT_EQ(positionIn(device, TIME_SAMPLES), stream.size() / 4);
    EXPECT_EQ(positionIn(device, TIME_MS), stream.size() * 1000 / 88200);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const std::vector<char> played = readFile(path);
    const std::size_t start = firstSound(played);
    EXPECT_EQ(start % DeviceBufferBytes, 0u) << "the stream starts at byte " << start;
    ASSERT_GE(played.size(), start + stream.size());
    EXPECT_TRUE(std::equal(stream.begin(), stream.end(), played.begin() + static_cast<std::ptrdiff_t>(start)));
    EXPECT_EQ(firstSound({played.begin() + static_cast<std::ptrdiff_t>(start + stream.size()), played.end()}),
              played.size() - start - stream.size())
        << "sound after the last block";
    for (const WAVEHDR& header : headers) {
        EXPECT_EQ(header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
}

// A paused device plays silence and holds its position while blocks are
// queued; a reset hands them all back unplayed, and what is queued after it
// plays once the device restarts. Each step is tried twice, as a second
// pause or restart must change nothing.
TEST_F(DiskDevice, PauseHoldsTheBlocksAndResetTakesThemBack)
{
    std::vector<char> first = numberedBlock(3 * DeviceBufferBytes, 1);
    std::vector<char> second = numberedBlock(DeviceBufferBytes, 2);
    std::vector<char> after = numberedBlock(2 * DeviceBufferBytes + 8, 3);
    WAVEHDR headers[] = {headerFor(first), headerFor(second), headerFor(after)};
    const WAVEFORMATEX format = pcm16Stereo();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    for (WAVEHDR& header : headers) {
        ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPause(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &headers[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    waitUntilWritten(path, static_cast<long long>(8 * DeviceBufferBytes));

    EXPECT_EQ(positionIn(device, TIME_BYTES), 0u);
    EXPECT_EQ(headers[0].dwFlags & WHDR_INQUEUE, WHDR_INQUEUE);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    for (const WAVEHDR& header : {headers[0], headers[1]}) {
        EXPECT_EQ(header.dwFlags & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE);
    }
    EXPECT_EQ(waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(headers[0].dwFlags & WHDR_PREPARED, 0u);
    ASSERT_EQ(waveOutWrite(device, &headers[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutRestart(device), MMSYSERR_NOERROR);
    const long long silentBefore = fileSize(path);
    waitUntilWritten(path, silentBefore + static_cast<long long>(after.size() + 8 * DeviceBufferBytes));

    EXPECT_EQ(positionIn(device, TIME_BYTES), after.size());
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const std::vector<char> played = readFile(path);
    const std::size_t start = firstSound(played);
    ASSERT_GE(played.size(), start + after.size());
    EXPECT_TRUE(std::equal(after.begin(), after.end(), played.begin() + static_cast<std::ptrdiff_t>(start)))
        << "what played is not the block queued after the reset";
    EXPECT_EQ(firstSound({played.begin() + static_cast<std::ptrdiff_t>(start + after.size()), played.end()}),
              played.size() - start - after.size());
}

TEST(SdlWaveOut, StreamingCallsOnAClosedDeviceAreRefused)
{
    MMTIME time{};
    time.wType = TIME_BYTES;
    EXPECT_EQ(waveOutPause(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutRestart(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(nullptr), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutGetPosition(nullptr, &time, sizeof time), MMSYSERR_INVALHANDLE);
}

// SDL's audio start would otherwise catch Ctrl-C and SIGTERM for an event
// queue that nothing reads, so that neither could end the program, and the
// locale's environment would be changed only later, beside the running
// audio thread.
TEST_F(DiskDevice, OpenLeavesTheSignalsAloneAndHasTheLocaleChosenFirst)
{
    setenv("LC_ALL", "C", 1);
    const WAVEFORMATEX format = pcm16Stereo();
    HWAVEOUT device = nullptr;

    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);

    for (const int signalNumber : {SIGINT, SIGTERM}) {
        struct sigaction action{};
        ASSERT_EQ(sigaction(signalNumber, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << strsignal(signalNumber);
    }
    const char* locale = std::getenv("LC_ALL");
    EXPECT_STREQ(locale != nullptr ? locale : "", "C.UTF-8");
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// Last in this file: each of these gives SDL's audio up for the rest of the
// process, which then opens no other device. Run in one process, as the
// test program alone runs them, the second of them has nothing to test.
class NeverAnswering : public DiskDevice {
protected:
    void SetUp() override
    {
        if (sdlAudioAbandoned()) {
            GTEST_SKIP() << "an earlier case gave SDL's audio up in this process";
        }
        DiskDevice::SetUp();
    }
};

// A sound server that takes the connection and never answers, as a stopped
// one does: a socket that listens and never accepts.
TEST_F(NeverAnswering, OpenGivesUpOnASoundServer)
{
    const std::string socketPath = temporaryPath("mute-server");
    const std::string clientConfig = temporaryPath("client.conf");
    std::ofstream(clientConfig) << "autospawn = no\n";
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(server, 16), 0);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);
    setenv("PULSE_COOKIE", temporaryPath("cookie").c_str(), 1);
    const WAVEFORMATEX format = pcm16Stereo();
    HWAVEOUT device = reinterpret_cast<HWAVEOUT>(std::uintptr_t{1});

    const auto started = std::chrono::steady_clock::now();
    const MMRESULT result = waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_NE(result, MMSYSERR_NOERROR);
    EXPECT_EQ(device, nullptr);
    EXPECT_LT(waited, LongerThanAnyDeadline);
    DiskDevice::SetUp();
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER)
        << "a device was opened beside the open that never returned";
    EXPECT_EQ(device, nullptr);
    close(server);
    for (const std::string& path : {socketPath, clientConfig, temporaryPath("cookie")}) {
        std::remove(path.c_str());
    }
}

// The disk output with a delay of 49 days between buffers: its audio thread
// sleeps on after the first one, and a close that waited for it would wait
// as long.
TEST_F(NeverAnswering, CloseLetsTheDeviceGoAndTakesItsBlockBack)
{
    setenv("SDL_DISKAUDIODELAY", "-1", 1);
    std::vector<char> block(4 * DeviceBufferBytes, 1);
    WAVEHDR header = headerFor(block);
    const WAVEFORMATEX format = pcm16Stereo();
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    waitUntilWritten(path, static_cast<long long>(DeviceBufferBytes));
    ASSERT_GT(fileSize(path), 0) << "the device never played";

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_LT(waited, LongerThanAnyDeadline);
    EXPECT_EQ(header.dwFlags & WHDR_INQUEUE, 0u) << "the block is still the device's";
    EXPECT_NE(header.dwFlags & WHDR_DONE, 0u);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_INVALHANDLE) << "the handle outlived its close";
    EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER)
        << "a device was opened beside the close that never returned";
}

} // namespace
