#pragma once

// The system's basic types as the wave-out device and the notice take them.
// On Windows they come with the system's own headers; elsewhere this layer
// declares the same names, with the same widths.

#ifndef _WIN32

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using DWORD_PTR = std::uintptr_t;
using LPSTR = char*;
using LPCSTR = const char*;

#endif
