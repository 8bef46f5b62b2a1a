#include "common/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace {

// Calls `move` (a read or a write of what is left) until `count` bytes are
// moved, it moves none (the end of a file) or it fails; an interrupted call
// is made again.
template <class Move>
std::size_t moveAll(std::size_t count, int& error, Move move)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t moved = move(done);
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0) {
            error = errno;
            break;
        }
        if (moved == 0) {
            break;
        }
        done += static_cast<std::size_t>(moved);
    }
    return done;
}

} // namespace

std::size_t readBytes(int descriptor, void* bytes, std::size_t count, int& error)
{
    return moveAll(count, error, [&](std::size_t done) {
        return read(descriptor, static_cast<char*>(bytes) + done, count - done);
    });
}

std::size_t writeBytes(int descriptor, const void* bytes, std::size_t count, int& error)
{
    int failure = 0;
    const std::size_t written = moveAll(count, failure, [&](std::size_t done) {
        return write(descriptor, static_cast<const char*>(bytes) + done, count - done);
    });
    if (written < count) {
        error = failure != 0 ? failure : ENOSPC;
    }
    return written;
}
