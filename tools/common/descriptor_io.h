#pragma once

#include <cstddef>

// Whole reads and writes on a file descriptor: the system may move fewer
// bytes than asked, or be interrupted by a signal, and the loops here go on
// until all are moved or there is a real failure.

/// Reads up to `count` bytes into `bytes`, until the end of the file.
/// Returns how many were read: fewer than `count` at the end, or when a read
/// failed, with `error` set to the system's error (and left alone at the
/// end).
std::size_t readBytes(int descriptor, void* bytes, std::size_t count, int& error);

/// Writes all `count` bytes of `bytes`. Returns how many were written:
/// fewer when a write failed, with `error` set to the system's error
/// (ENOSPC for a write that took nothing).
std::size_t writeBytes(int descriptor, const void* bytes, std::size_t count, int& error);
