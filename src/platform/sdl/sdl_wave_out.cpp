// The wave-out device over SDL's audio output. One device at a time: the
// handle is the address of the one static record below. The audio callback
// plays straight from the queued block through a cursor, so the block is
// never copied, and plays silence before and after it.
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
    WAVEHDR* playing;      ///< the queued block, null when none; audio lock
    DWORD cursor;          ///< bytes of the block already played; audio lock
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

// Runs on SDL's audio thread with the device lock held.
void SDLCALL feedDevice(void* userdata, Uint8* stream, int length)
{
    auto* device = static_cast<HWAVEOUT__*>(userdata);
    DWORD written = 0;
    if (WAVEHDR* header = device->playing) {
        written = std::min<DWORD>(static_cast<DWORD>(length), header->dwBufferLength - device->cursor);
        std::memcpy(stream, header->lpData + device->cursor, written);
        device->cursor += written;
        if (device->cursor == header->dwBufferLength) {
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            device->playing = nullptr;
        }
    }
    std::memset(stream + written, device->silence, static_cast<std::size_t>(length) - written);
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
    OpenDevice = HWAVEOUT__{Attempt.id, Attempt.obtained.silence, nullptr, 0};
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
    if (device->playing != nullptr) {
        SDL_UnlockAudioDevice(device->id);
        return MMSYSERR_ERROR; // one block at a time is all that is needed
    }
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    device->cursor = 0;
    device->playing = header;
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device)
{
    if (!isOpen(device)) {
        return MMSYSERR_INVALHANDLE;
    }
    // The block is taken back first, under the lock that the callback runs
    // in: from here on nothing reads it and it may be cleared, even should
    // the close never return. Only the callback reads the record, and only
    // under that lock; the id is ours alone.
    SDL_LockAudioDevice(device->id);
    if (device->playing != nullptr) {
        device->playing->dwFlags = (device->playing->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        device->playing = nullptr;
    }
    device->cursor = 0;
    SDL_UnlockAudioDevice(device->id);
    const SDL_AudioDeviceID id = device->id;
    device->id = 0;
    if (!returnsWithin(DeviceAnswerDeadline, [id] { closeOnSdl(id); })) {
        abandonSdlAudio();
    }
    return MMSYSERR_NOERROR;
}
