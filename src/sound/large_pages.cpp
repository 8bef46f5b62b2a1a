#include "sound/large_pages.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>

void preferLargePages(void* start, std::size_t bytes)
{
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = (first + LargePageAlignment - 1) & ~(LargePageAlignment - 1);
    const std::uintptr_t end = (first + bytes) & ~(LargePageAlignment - 1);
    if (end > begin) {
        // Advice only: where the system has no large pages it says no, and
        // the buffer lies on small pages as before.
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

void keepSmallPages(void* start, std::size_t bytes)
{
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t begin = first & ~(LargePageAlignment - 1);
    const std::uintptr_t end = (first + bytes + LargePageAlignment - 1) & ~(LargePageAlignment - 1);
    if (bytes > 0) {
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_NOHUGEPAGE);
    }
}
#else
void preferLargePages(void*, std::size_t) {}
void keepSmallPages(void*, std::size_t) {}
#endif
