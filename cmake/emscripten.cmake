# Builds the web page's module with Debian's emscripten (package emscripten):
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# scripts/web does this. WebAssembly computes in IEEE single and double
# precision, rounded to nearest, with no wider format and no fused
# multiply-add: the same arithmetic as the native build's.

set(WAVE_EMSCRIPTEN_ROOT /usr/share/emscripten CACHE PATH "Where emscripten is installed")
include(${WAVE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's JavaScript optimiser runs under node and needs Debian's acorn,
# which a node that is not Debian's own does not find by itself.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
