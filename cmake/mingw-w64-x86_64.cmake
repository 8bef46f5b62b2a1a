# Cross-builds the Windows program on Linux with Debian's mingw-w64
# (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/build-windows does this. x86-64 does its double arithmetic in SSE2
# registers by default, as the Linux build does.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WAVE_MINGW_PREFIX x86_64-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 tools")
set(CMAKE_C_COMPILER ${WAVE_MINGW_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${WAVE_MINGW_PREFIX}-g++)
set(CMAKE_RC_COMPILER ${WAVE_MINGW_PREFIX}-windres)

# Headers and libraries come from the mingw sysroot only; programs the build
# runs come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${WAVE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
