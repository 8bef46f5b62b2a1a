#include "common/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t ReserveBytes = 64 * 1024;
void* Reserve = nullptr;

void releaseReserve()
{
    std::free(Reserve);
    Reserve = nullptr;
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
