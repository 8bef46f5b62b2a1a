/*
 * Each wave-out function and MessageBoxA defined here fills a RecordedCall and appends it to one
 * shared list. The answer then comes from a result the test can set, from a comparison with the
 * fake handle or, for the message box, is a fixed IDOK. The list and the results are globals that
 * outlast a test, so clear() has to run before a test that must not see earlier calls.
 */
#include "support/recording_device.h"

namespace recording {

std::vector<RecordedCall> calls;
MMRESULT openResult = MMSYSERR_NOERROR;
MMRESULT closeResult = MMSYSERR_NOERROR;

namespace {
struct FakeDevice {
    int unused;
} Device;
} // namespace

// The address of a static object is never null, so it can't be mistaken for the null handle of a
// refused open.
HWAVEOUT deviceHandle()
{
    return reinterpret_cast<HWAVEOUT>(&Device);
}

void clear()
{
    calls.clear();
    openResult = MMSYSERR_NOERROR;
    closeResult = MMSYSERR_NOERROR;
}

std::vector<CallKind> kinds()
{
    std::vector<CallKind> result;
    for (const RecordedCall& call : calls) {
        result.push_back(call.kind);
    }
    return result;
}

} // namespace recording

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags)
{
    RecordedCall call;
    call.kind = CallKind::Open;
    call.deviceId = deviceId;
    // Copied by value, so the format must not be null, and a test can still read it after the
    // caller's record is gone.
    call.format = *format;
    call.formatAddress = format;
    call.callback = callback;
    call.instance = instance;
    call.flags = flags;
    *device = recording::openResult == MMSYSERR_NOERROR ? recording::deviceHandle() : nullptr;
    call.device = *device;
    recording::calls.push_back(call);
    return recording::openResult;
}

namespace {

MMRESULT recordHeaderCall(CallKind kind, HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    RecordedCall call;
    call.kind = kind;
    call.device = device;
    call.header = *header;
    call.headerAddress = header;
    call.headerSize = headerSize;
    recording::calls.push_back(call);
    // A call with a wrong handle is refused only after it was recorded.
    return device == recording::deviceHandle() ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

} // namespace

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    return recordHeaderCall(CallKind::PrepareHeader, device, header, headerSize);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT headerSize)
{
    return recordHeaderCall(CallKind::Write, device, header, headerSize);
}

MMRESULT waveOutClose(HWAVEOUT device)
{
    RecordedCall call;
    call.kind = CallKind::Close;
    call.device = device;
    recording::calls.push_back(call);
    return recording::closeResult;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    RecordedCall call;
    call.kind = CallKind::MessageBox;
    call.owner = owner;
    call.text = text;
    call.caption = caption;
    call.style = style;
    recording::calls.push_back(call);
    return IDOK;
}
