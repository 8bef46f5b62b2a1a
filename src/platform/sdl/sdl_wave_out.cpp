// The wave-out device over SDL's audio output. One device at a time: the
// handle is the address of the one static record below. The audio callback
// plays straight from the queued block through a cursor, so the block is
// never copied, and plays silence before and after it.

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_process.h"
#include "platform/wave_out.h"

struct HWAVEOUT__ {
    SDL_AudioDeviceID id;  ///< 0 while closed
    Uint8 silence;         ///< byte value of silence in the device format
    WAVEHDR* playing;      ///< the queued block, null when none; audio lock
    DWORD cursor;          ///< bytes of the block already played; audio lock
};

namespace {

HWAVEOUT__ OpenDevice;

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
    SDL_AudioSpec wanted;
    if (!describeForSdl(*format, wanted)) {
        return WAVERR_BADFORMAT;
    }
    wanted.callback = feedDevice;
    wanted.userdata = &OpenDevice;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return MMSYSERR_NODRIVER;
    }
    if (playsNowhere()) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NODRIVER;
    }
    // No format change allowed: the block is played exactly as it is.
    SDL_AudioSpec obtained;
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NODRIVER;
    }
    OpenDevice = HWAVEOUT__{id, obtained.silence, nullptr, 0};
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
    // Closing waits for the audio thread to end, so once this returns
    // nothing reads the block any more and it may be cleared.
    SDL_CloseAudioDevice(device->id);
    if (device->playing != nullptr) {
        device->playing->dwFlags = (device->playing->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    }
    *device = HWAVEOUT__{};
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MMSYSERR_NOERROR;
}
