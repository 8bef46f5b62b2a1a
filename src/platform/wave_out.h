#pragma once

// The wave-out device as the program uses it. On Windows these are the
// system's own; elsewhere this layer declares the same names and a backend
// (src/platform/sdl) implements them, so the program source is the same.

#ifdef _WIN32

#include <windows.h>

#include <mmsystem.h>

#else

#include "platform/system_types.h"

/// Result of a device call: 0 on success.
using MMRESULT = UINT;
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;

/// An open output device; null when none is held.
using HWAVEOUT = struct HWAVEOUT__*;

/// Device identifier: whichever output device can play the format.
inline constexpr UINT WAVE_MAPPER = static_cast<UINT>(-1);
/// Open flag: notify nobody of anything.
inline constexpr DWORD CALLBACK_NULL = 0;
/// Format tag of linear PCM.
inline constexpr WORD WAVE_FORMAT_PCM = 1;

/// The format of the samples handed to the device.
struct WAVEFORMATEX {
    WORD wFormatTag;      ///< WAVE_FORMAT_PCM
    WORD nChannels;       ///< interleaved channels per frame
    DWORD nSamplesPerSec; ///< frames per second
    DWORD nAvgBytesPerSec; ///< bytes per second
    WORD nBlockAlign;     ///< bytes per frame
    WORD wBitsPerSample;  ///< bits per sample of one channel
    WORD cbSize;          ///< bytes of extra format data that follow; 0
};

/// One block of samples queued on the device, which reads it on its own.
struct WAVEHDR {
    LPSTR lpData;          ///< first byte of the block
    DWORD dwBufferLength;  ///< bytes in the block
    DWORD dwBytesRecorded; ///< unused for output
    DWORD_PTR dwUser;      ///< the caller's own, untouched
    DWORD dwFlags;         ///< state flags below, 0 when handed over
    DWORD dwLoops;         ///< times to play the block
    WAVEHDR* lpNext;       ///< reserved for the device
    DWORD_PTR reserved;    ///< reserved for the device
};
inline constexpr DWORD WHDR_DONE = 0x01;
inline constexpr DWORD WHDR_PREPARED = 0x02;
inline constexpr DWORD WHDR_INQUEUE = 0x10;

/// Opens an output device for the format and stores its handle; on failure
/// returns non-zero and leaves *device null. callback and instance must be
/// 0 with CALLBACK_NULL: nothing is notified. A device that does not open
/// within a few seconds (a sound server that does not answer) is one that
/// cannot be opened.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags);

/// Makes a header and its block ready to be queued. headerSize: bytes,
/// sizeof(WAVEHDR).
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);

/// Queues a prepared block and returns at once; the device then plays it
/// from its first byte to dwBufferLength, dwLoops times, by itself.
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize);

/// Stops playback and closes the device; when it returns, nothing reads the
/// queued block any longer. The handle is invalid afterwards. A device that
/// does not close within a few seconds is let go all the same, and no other
/// is opened afterwards.
MMRESULT waveOutClose(HWAVEOUT device);

#endif
