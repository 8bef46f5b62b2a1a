#pragma once

// A stand-in for the operating system in the unit tests: every wave-out and
// notice call is recorded, with copies of the records it was handed, and
// answers what the test asks for.

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/wave_out.h"

enum class CallKind { Open, PrepareHeader, Write, Close, MessageBox };

/// One call as the system saw it.
struct RecordedCall {
    CallKind kind = CallKind::Open;
    HWAVEOUT device = nullptr;    ///< handle passed (after the open: the one stored)
    UINT deviceId = 0;            ///< Open
    WAVEFORMATEX format{};        ///< Open: copy of the format record
    const WAVEFORMATEX* formatAddress = nullptr;
    DWORD_PTR callback = 0;       ///< Open
    DWORD_PTR instance = 0;       ///< Open
    DWORD flags = 0;              ///< Open
    WAVEHDR header{};             ///< PrepareHeader, Write: copy of the header
    const WAVEHDR* headerAddress = nullptr;
    UINT headerSize = 0;          ///< PrepareHeader, Write
    HWND owner = nullptr;         ///< MessageBox
    std::string text;             ///< MessageBox, raw bytes
    std::string caption;          ///< MessageBox
    UINT style = 0;               ///< MessageBox
};

namespace recording {

/// Every call since the last clear(), in order.
extern std::vector<RecordedCall> calls;
/// What the next open answers; non-zero leaves the handle null.
extern MMRESULT openResult;
/// What every close answers.
extern MMRESULT closeResult;
/// The handle that a successful open hands out.
HWAVEOUT deviceHandle();
/// Forgets the calls and restores success for every answer.
void clear();
/// The kinds of the recorded calls, in order.
std::vector<CallKind> kinds();

} // namespace recording
