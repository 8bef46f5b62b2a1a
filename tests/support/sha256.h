#pragma once

#include <cstddef>
#include <string>

/// SHA-256 of `size` bytes from `data`, as 64 lower-case hex digits. For
/// golden digests of whole buffers in tests; not tuned for speed.
std::string sha256Hex(const void* data, std::size_t size);
