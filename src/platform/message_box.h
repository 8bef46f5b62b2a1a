#pragma once

// The modal notice the program waits in while the device plays. On Windows
// it is the system's own; elsewhere this layer declares the same name.

#ifdef _WIN32

#include <windows.h>

#else

#include "platform/system_types.h"

using HWND = struct HWND__*;

/// Style: one OK button, no icon.
inline constexpr UINT MB_OK = 0x00000000;
/// Result: the user pressed OK (or closed the notice otherwise).
inline constexpr int IDOK = 1;

/// Shows a modal notice and blocks until the user dismisses it.
/// owner: null, no owner window. text: code page 932 bytes, line feeds
/// between lines. caption: ASCII. style: MB_OK. Where no dialog can be
/// shown the notice goes to standard error, and one line of standard input,
/// or its end, dismisses it. Returns IDOK.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style);

#endif
