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
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;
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

/// A place in the sound played, as waveOutGetPosition reports it.
struct MMTIME {
    UINT wType; ///< which member of u holds it: TIME_MS, TIME_SAMPLES or TIME_BYTES
    union {
        DWORD ms;     ///< milliseconds
        DWORD sample; ///< frames
        DWORD cb;     ///< bytes
    } u;
};
inline constexpr UINT TIME_MS = 0x01;
inline constexpr UINT TIME_SAMPLES = 0x02;
inline constexpr UINT TIME_BYTES = 0x04;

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

/// Undoes waveOutPrepareHeader, so that the block's memory may be reused
/// for anything. WAVERR_STILLPLAYING while the block is queued.
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize);

/// Queues a prepared block behind those already queued and returns at once;
/// the device then plays it from its first byte to dwBufferLength, once, by
/// itself, straight after the block before it, without a gap. While it is
/// queued the device owns the header: its flags show WHDR_INQUEUE, and
/// WHDR_DONE once the last byte is played, when the block is the caller's
/// again. A block that is still queued cannot be queued again
/// (WAVERR_STILLPLAYING).
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize);

/// Stops feeding the queued blocks where they stand: silence is played,
/// and the position holds, until waveOutRestart. Blocks may still be queued
/// meanwhile. Does nothing on a paused device.
MMRESULT waveOutPause(HWAVEOUT device);

/// Plays on from where waveOutPause stopped. Does nothing on a device that
/// is not paused.
MMRESULT waveOutRestart(HWAVEOUT device);

/// Takes every queued block back at once, marked WHDR_DONE, and sets the
/// position to 0. Whether a paused device stays paused is not fixed (the
/// systems differ): pause it again if it should be.
MMRESULT waveOutReset(HWAVEOUT device);

/// How much of the queued sound has been played since the open or the last
/// waveOutReset: in time->wType's unit, or, when the device does not keep
/// that one, in bytes with wType set to TIME_BYTES. size: bytes,
/// sizeof(MMTIME). The count runs on modulo 2^32. MMSYSERR_NODRIVER once the
/// device is lost (a sound server that went away): nothing queued will play.
MMRESULT waveOutGetPosition(HWAVEOUT device, MMTIME* time, UINT size);

/// Stops playback and closes the device; when it returns, nothing reads the
/// queued blocks any longer. The handle is invalid afterwards. A device that
/// does not close within a few seconds is let go all the same, and no other
/// is opened afterwards.
MMRESULT waveOutClose(HWAVEOUT device);

#endif
