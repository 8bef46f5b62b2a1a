/*
 * Keeps 64 KiB aside, which the new handler frees when operator new first fails, and words the
 * message for that failure.
 */
#include "common/memory_reserve.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/output_file.h"

namespace {

constexpr std::size_t ReserveBytes = 64 * 1024;
void* Reserve = nullptr;

void releaseReserve()
{
    std::free(Reserve);
    Reserve = nullptr;
    // With no handler left, the next failure throws std::bad_alloc instead of coming back here.
    std::set_new_handler(nullptr);
}

} // namespace

bool takeMemoryReserve()
{
    Reserve = std::malloc(ReserveBytes);
    if (Reserve == nullptr) {
        return false;
    }
    std::set_new_handler(releaseReserve);
    return true;
}

void reportOutOfMemory(const char* tool, std::FILE* errors)
{
    removePendingTemporary();
    std::fputs(tool, errors);
    std::fputs(": out of memory\n", errors);
}
