// In a browser the page itself plays the words and shows the notice, so the
// module holds no wave-out device and no dialog of its own. The library's
// device calls answer here as on a machine without a sound device: nothing
// opens, the handle stays null, and the notice is dismissed at once. The
// page's entry never reaches them; they let the whole library link unchanged.

#include "platform/message_box.h"
#include "platform/wave_out.h"

MMRESULT waveOutOpen(HWAVEOUT* device, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD)
{
    if (device != nullptr) {
        *device = nullptr;
    }
    return MMSYSERR_NODRIVER;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT, WAVEHDR*, UINT)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutWrite(HWAVEOUT, WAVEHDR*, UINT)
{
    return MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutClose(HWAVEOUT)
{
    return MMSYSERR_INVALHANDLE;
}

int MessageBoxA(HWND, LPCSTR, LPCSTR, UINT)
{
    return IDOK;
}
