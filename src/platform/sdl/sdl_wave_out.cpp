// The wave-out device over SDL's audio output. One device at a time: the
// handle is the address of the one static record below. The queued blocks
// form a list through their lpNext; the audio callback plays straight from
// the first through a cursor, so no block is copied, goes on into the next
// within the same buffer, and plays silence while the device is paused and
// when the list runs out. Pausing, resetting and the position take the
// audio lock alone, which the callback holds only while it copies: none of
// them waits for the sound server.
//
// A sound server that stops answering (stopped, frozen) holds whoever
// calls into SDL's audio: the open waits for its reply, the close for
// SDL's audio thread, which waits for the server. Both are therefore made
// with a deadline; a device that does not open in time is one that cannot
// be opened, and one that does not close in time is let go, its block
// taken back first, and SDL's audio with it (see abandonSdlAudio).

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/sdl/deadline_call.h"
#include "platform/sdl/sdl_process.h"
#include "platform/wave_out.h"

struct HWAVEOUT__ {
    SDL_AudioDeviceID id;  ///< 0 while closed
    Uint8 silence;         ///< byte value of silence in the device format
    WAVEHDR* playing;      ///< the first queued block, null when none; audio lock
    WAVEHDR* last;         ///< the last queued block; audio lock
    DWORD cursor;          ///< bytes of the first block already played; audio lock
    bool paused;           ///< between waveOutPause and waveOutRestart; audio lock
    Uint64 played;         ///< bytes of blocks played since the open or reset; audio lock
    DWORD frameBytes;      ///< bytes of a frame in the device format
    DWORD bytesPerSecond;  ///< of the device format
};

namespace {

// Far longer than a server that answers ever takes to open or close a
// stream, short enough that the notice still comes and OK still ends the
// program soon.
constexpr std::chrono::seconds DeviceAnswerDeadline{5};

HWAVEOUT__ OpenDevice;

// What the open finds out on its own thread. Static, as the caller may give
// up on it: an open that never returns keeps it, and no other is made.
struct OpenAttempt {
    SDL_AudioSpec wanted;
    SDL_AudioSpec obtained;
    SDL_AudioDeviceID id; ///< 0 when nothing was opened
};
OpenAttempt Attempt;

bool isOpen(HWAVEOUT device)
{
    return device == &OpenDevice && OpenDevice.id != 0;
}

// Hands a block back to its owner. Audio lock.
void markDone(WAVEHDR* header)
{
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}

// Takes every queued block back. Audio lock.
void takeBlocksBack(HWAVEOUT__& device)
{
    for (WAVEHDR* header = device.playing; header != nullptr;) {
        WAVEHDR* next = header->lpNext;
        header->lpNext = nullptr;
        markDone(header);
        header = next;
    }
    device.playing = nullptr;
    device.last = nullptr;
    device.cursor = 0;
}

// Runs on SDL's audio thread with the device lock held.
void SDLCALL feedDevice(void* userdata, Uint8* stream, int length)
{
    auto* device = static_cast<HWAVEOUT__*>(userdata);
    const auto wanted = static_cast<DWORD>(length);
    DWORD written = 0;
    while (!device->paused && written < wanted && device->playing != nullptr) {
        WAVEHDR* header = device->playing;
        const DWORD count = std::min<DWORD>(wanted - written, header->dwBufferLength - device->cursor);
        std::memcpy(stream + written, header->lpData + device->cursor, count);
        written += count;
        device->cursor += count;
        device->played += count;
        if (device->cursor == header->dwBufferLength) {
            device->playing = header->lpNext;
            device->last = device->playing != nullptr ? device->last : nullptr;
            device->cursor = 0;
            header->lpNext = nullptr;
            markDone(header);
        }
    }
    std::memset(stream + written, device->silence, static_cast<std::size_t>(wanted - written));
}

// Only linear PCM as the program writes it: 8-bit unsigned or 16-bit signed
// little-endian, one or two channels, the rate as given.
bool describeForSdl(const WAVEFORMATEX& format, SDL_AudioSpec& request)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM || format.nChannels < 1 || format.nChannels > 2 ||
        format.nSamplesPerSec == 0 || format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) {
        return false;
    }
    SDL_zero(request);
    if (format.wBitsPerSample == 16) {
        request.format = AUDIO_S16LSB;
    } else if (format.wBitsPerSample == 8) {
        request.format = AUDIO_U8;
    } else {
        return false;
    }
    request.freq = static_cast<int>(format.nSamplesPerSec);
    request.channels = static_cast<Uint8>(format.nChannels);
    request.samples = 4096;
    return true;
}

// The dummy output discards the sound while it reports success; taken for
// a device it would hide that nothing can be heard.
bool playsNowhere()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver == nullptr || std::strcmp(driver, "dummy") == 0;
}

// No format change allowed: the block is played exactly as it is. On
// failure SDL's audio is shut down again. Runs on a thread of its own, whose
// SDL state (its error text) goes with it.
void openOnSdl()
{
    Attempt.id = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        if (!playsNowhere()) {
            Attempt.id = SDL_OpenAudioDevice(nullptr, 0, &Attempt.wanted, &Attempt.obtained, 0);
        }
        if (Attempt.id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }
    SDL_TLSCleanup();
}

// Closing waits for SDL's audio thread to end, and the thread for the
// server; one that does not answer keeps both. On a thread of its own, as
// the open.
void closeOnSdl(SDL_AudioDeviceID id)
{
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_TLSCleanup();
}

} // namespace

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    prepareSdlProcess();
    if (device == nullptr || format == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *device = nullptr;
    if (flags != CALLBACK_NULL || callback != 0 || instance != 0) {
        return MMSYSERR_INVALPARAM; // nobody is ever notified
    }
    if (deviceId != WAVE_MAPPER && deviceId != 0) {
        return MMSYSERR_BADDEVICEID; // the default output is the only one
    }
    if (OpenDevice.id != 0) {
        return MMSYSERR_ALLOCATED;
    }
    if (sdlAudioAbandoned()) {
        return MMSYSERR_NODRIVER; // a call that never returned still holds it
    }
    SDL_AudioSpec wanted;
    if (!describeForSdl(*format, wanted)) {
        return WAVERR_BADFORMAT;
    }
    wanted.callback = feedDevice;
    wanted.userdata = &OpenDevice;
    Attempt.wanted = wanted;
    // Should the open return after all, late, its device stays paused, so
    // the callback never runs, until the process ends.
    if (!returnsWithin(DeviceAnswerDeadline, openOnSdl)) {
        abandonSdlAudio();
        return MMSYSERR_NODRIVER;
    }
    if (Attempt.id == 0) {
        return MMSYSERR_NODRIVER;
    }
    OpenDevice = HWAVEOUT__{};
    OpenDevice.id = Attempt.id;
    OpenDevice.silence = Attempt.obtained.silence;
    OpenDevice.frameBytes = format->nBlockAlign;
    OpenDevice.bytesPerSecond = format->nSamplesPerSec * format->nBlockAlign;
    *device = &OpenDevice;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || headerSize < sizeof(WAVEHDR) || header->lpData == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || headerSize < sizeof(WAVEHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((header->dwFlags & WHDR_PREPARED) == 0) {
        return WAVERR_UNPREPARED;
    }
    SDL_LockAudioDevice(device->id);
    if ((header->dwFlags & WHDR_INQUEUE) != 0) {
        SDL_UnlockAudioDevice(device->id);
        return WAVERR_STILLPLAYING;
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    header->lpNext = nullptr;
    if (device->playing == nullptr) {
        device->playing = header;
        device->cursor = 0;
    } else {
        device->last->lpNext = header;
    }
    device->last = header;
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (header == nullptr || headerSize < sizeof(WAVEHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    SDL_LockAudioDevice(device->id);
    const bool queued = (header->dwFlags & WHDR_INQUEUE) != 0;
    SDL_UnlockAudioDevice(device->id);
    if (queued) {
        return WAVERR_STILLPLAYING;
    }
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

namespace {

// Sets the pause under the audio lock; the callback plays silence while it
// is set, and the blocks and the cursor stay as they are.
MMRESULT setPaused(HWAVEOUT device, bool paused)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    SDL_LockAudioDevice(device->id);
    device->paused = paused;
    SDL_UnlockAudioDevice(device->id);
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveOutPause(HWAVEOUT device)
{
    return setPaused(device, true);
}

MMRESULT waveOutRestart(HWAVEOUT device)
{
    return setPaused(device, false);
}

// The pause stays as it was.
MMRESULT waveOutReset(HWAVEOUT device)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    SDL_LockAudioDevice(device->id);
    takeBlocksBack(*device);
    device->played = 0;
    SDL_UnlockAudioDevice(device->id);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    if (time == nullptr || size < sizeof(MMTIME)) {
        return MMSYSERR_INVALPARAM;
    }
    // A device whose server went away is disabled by SDL, which then calls
    // the callback on at the pace of the sound, for nobody.
    if (SDL_GetAudioDeviceStatus(device->id) == SDL_AUDIO_STOPPED) {
        return MMSYSERR_NODRIVER;
    }
    SDL_LockAudioDevice(device->id);
    const Uint64 played = device->played;
    SDL_UnlockAudioDevice(device->id);
    switch (time->wType) {
    case TIME_SAMPLES:
        time->u.sample = static_cast<DWORD>(played / device->frameBytes);
        break;
    case TIME_MS:
        time->u.ms = static_cast<DWORD>(played * 1000 / device->bytesPerSecond);
        break;
    default:
        time->wType = TIME_BYTES;
        time->u.cb = static_cast<DWORD>(played);
        break;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    // The blocks are taken back first, under the lock that the callback runs
    // in: from here on nothing reads them and they may be cleared, even
    // should the close never return. Only the callback reads the record, and
    // only under that lock; the id is ours alone.
    SDL_LockAudioDevice(device->id);
    takeBlocksBack(*device);
    SDL_UnlockAudioDevice(device->id);
    const SDL_AudioDeviceID id = device->id;
    device->id = 0;
    if (!returnsWithin(DeviceAnswerDeadline, [id] { closeOnSdl(id); })) {
        abandonSdlAudio();
    }
    return MMSYSERR_NOERROR;
}
