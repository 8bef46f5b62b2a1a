#include "play/sound_queue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "face/wave.h"
#include "platform/wave_out.h"

namespace {

using Clock = std::chrono::steady_clock;

// A device that plays nothing for this long, with blocks queued and not
// paused, has stopped answering: the platform's deadline for a device.
constexpr auto StalledDevice = std::chrono::seconds(5);
// A look that comes this long after the one before was not made meanwhile:
// the process was stopped, or the machine slept. The device is not to blame.
constexpr auto SuspendedLook = std::chrono::seconds(1);

struct SoundBlock {
    WAVEHDR header;
    std::int16_t words[BlockFrames * SND_CHANNELS];
    /// The song's frames it holds, in order; a block of silence names one
    /// run of none, at the frame it is heard as.
    FrameRun runs[MostRunsPerTake];
    int runCount;
    std::int32_t frames;
    /// Frames queued since the open or the drop before it.
    std::uint32_t deviceStart;
};

HWAVEOUT Device = nullptr;
WAVEFORMATEX Format;
SoundBlock Blocks[QueueBlocks];
int Oldest = 0;
int Queued = 0;
std::uint32_t QueuedFrames = 0;
std::uint32_t PlayedFrames = 0;
/// The frame after the last one queued, which a block of silence is heard as.
std::int32_t AfterLastQueued = 0;
bool Paused = false;
/// When the device was last seen to play on, or had no cause to.
Clock::time_point PlayedOnAt;
Clock::time_point LookedAt;
std::uint32_t PlayedAtLastLook = 0;

SoundBlock& block(int index)
{
    return Blocks[(Oldest + index) % QueueBlocks];
}

// Frames since the start of the block that is being played, negative before
// it; the counts wrap at 2^32, their distance never comes near 2^31.
std::int32_t framesInto(const SoundBlock& played)
{
    return static_cast<std::int32_t>(PlayedFrames - played.deviceStart);
}

void queueBlock(SoundBlock& filled, std::int32_t frames)
{
    filled.frames = frames;
    filled.deviceStart = QueuedFrames;
    filled.header.lpData = reinterpret_cast<LPSTR>(filled.words);
    filled.header.dwBufferLength = static_cast<DWORD>(frames) * SND_PCM_FRAME_BYTES;
    filled.header.dwLoops = 1;
    filled.header.dwFlags &= WHDR_PREPARED;
    if ((filled.header.dwFlags & WHDR_PREPARED) == 0) {
        waveOutPrepareHeader(Device, &filled.header, sizeof(WAVEHDR));
    }
    waveOutWrite(Device, &filled.header, sizeof(WAVEHDR));
    QueuedFrames += static_cast<std::uint32_t>(frames);
    ++Queued;
}

} // namespace

bool openSound()
{
    std::memset(&Format, 0, sizeof Format);
    Format.wFormatTag = WAVE_FORMAT_PCM;
    Format.nChannels = SND_CHANNELS;
    Format.nSamplesPerSec = SND_SAMPLE_RATE;
    Format.nAvgBytesPerSec = SND_SAMPLE_RATE * SND_PCM_FRAME_BYTES;
    Format.nBlockAlign = SND_PCM_FRAME_BYTES;
    Format.wBitsPerSample = 16;
    return waveOutOpen(&Device, WAVE_MAPPER, &Format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR;
}

void closeSound()
{
    if (Device == nullptr) {
        return;
    }
    waveOutReset(Device);
    waveOutClose(Device);
    Device = nullptr;
    Queued = 0;
}

bool soundQueueFull()
{
    return Queued == QueueBlocks;
}

bool soundQueueEmpty()
{
    return Queued == 0;
}

void queueFrames(const std::int16_t* words, const FrameRun* runs, int runCount)
{
    SoundBlock& filled = block(Queued);
    std::int32_t frames = 0;
    for (int i = 0; i < runCount; ++i) {
        std::memcpy(filled.words + SND_CHANNELS * frames, words + SND_CHANNELS * static_cast<std::size_t>(runs[i].first),
                    SND_PCM_FRAME_BYTES * static_cast<std::size_t>(runs[i].count));
        filled.runs[i] = runs[i];
        frames += runs[i].count;
        AfterLastQueued = runs[i].first + runs[i].count;
    }
    filled.runCount = runCount;
    queueBlock(filled, frames);
}

void queueSilence(std::int32_t frames)
{
    SoundBlock& filled = block(Queued);
    std::memset(filled.words, 0, SND_PCM_FRAME_BYTES * static_cast<std::size_t>(frames));
    filled.runs[0] = {AfterLastQueued, 0};
    filled.runCount = 1;
    queueBlock(filled, frames);
}

void dropQueuedSound()
{
    waveOutReset(Device);
    Oldest = 0;
    Queued = 0;
    QueuedFrames = 0;
    PlayedFrames = 0;
    PlayedAtLastLook = 0;
    if (Paused) {
        waveOutPause(Device); // a reset may have ended the pause
    }
}

void pauseSound(bool paused)
{
    Paused = paused;
    if (paused) {
        waveOutPause(Device);
    } else {
        waveOutRestart(Device);
    }
}

// Whether the device plays on: a device with blocks queued and not paused
// that has played nothing for StalledDevice has stopped.
bool playsOn()
{
    const Clock::time_point now = Clock::now();
    const bool waits = Paused || Queued == 0 || now - LookedAt > SuspendedLook;
    LookedAt = now;
    if (waits || PlayedFrames != PlayedAtLastLook) {
        PlayedAtLastLook = PlayedFrames;
        PlayedOnAt = now;
    }
    return now - PlayedOnAt <= StalledDevice;
}

bool followSound(std::string& problem)
{
    MMTIME position{};
    position.wType = TIME_SAMPLES;
    if (waveOutGetPosition(Device, &position, sizeof position) != MMSYSERR_NOERROR) {
        problem = "the sound device went away";
        return false;
    }
    PlayedFrames = position.wType == TIME_SAMPLES ? position.u.sample : position.u.cb / SND_PCM_FRAME_BYTES;
    // A block played whole is the player's again: the device is done with it
    // once its position is past it.
    while (Queued > 0 && framesInto(block(0)) >= block(0).frames) {
        Oldest = (Oldest + 1) % QueueBlocks;
        --Queued;
    }
    if (!playsOn()) {
        problem = "the sound device stopped answering";
        return false;
    }
    return true;
}

std::uint32_t framesPlayed()
{
    return PlayedFrames;
}

std::int32_t heardFrame()
{
    if (Queued == 0) {
        return -1;
    }
    const SoundBlock& playing = block(0);
    std::int32_t offset = std::max(framesInto(playing), 0);
    for (int i = 0; i < playing.runCount; ++i) {
        if (offset < playing.runs[i].count) {
            return playing.runs[i].first + offset;
        }
        offset -= playing.runs[i].count;
    }
    const FrameRun& last = playing.runs[playing.runCount - 1];
    return last.first + last.count;
}
