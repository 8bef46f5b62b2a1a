#pragma once

#include <cstddef>

// Large pages for the mix, where the system offers them: the render touches
// up to 16 MB of it in a fresh process (31 MB where a test keeps the float
// mix whole), and in pages of 4 KB the faults that map them in cost more
// than the clearing itself.

/// The alignment that lets a buffer lie on large pages: bytes, a power of two.
#if defined(__linux__)
inline constexpr std::size_t LargePageAlignment = 2 * 1024 * 1024;
#else
inline constexpr std::size_t LargePageAlignment = 64;
#endif

/// Asks the system to back the whole large pages within [start, start +
/// bytes) with large pages once they are touched. Pages never touched stay
/// unmapped either way. Does nothing where there are none; never fails.
void preferLargePages(void* start, std::size_t bytes);

/// Asks the system to keep the large pages that overlap [start, start +
/// bytes) on small pages, so that touching part of one maps only what is
/// touched. Does nothing where there are none; never fails.
void keepSmallPages(void* start, std::size_t bytes);
