#pragma once

#include <cstddef>
#include <string>

/// SHA-256 of `size` bytes from `data`, as 64 lower-case hex digits, by
/// OpenSSL's libcrypto. For golden digests of whole buffers in tests.
std::string sha256Hex(const void* data, std::size_t size);
