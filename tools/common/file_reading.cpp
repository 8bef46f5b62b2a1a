/*
 * Reads a file or pipe to its end into a string, in pieces that double from 64 KiB, stopping one
 * byte past the limit.
 */
#include "common/file_reading.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/descriptor_io.h"
#include "platform/system_files.h"

bool readFileUpTo(const std::string& path, std::size_t limit, std::string& bytes, int& error)
{
    error = 0;
    bytes.clear();
    const int descriptor = openToRead(path.c_str());
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    // In growing pieces, so that a small file takes little memory under a
    // large limit.
    std::size_t piece = std::size_t{1} << 16;
    std::size_t size = 0;
    for (;;) {
        // With a limit of 100000 the pieces are 65536 and then 34465 bytes, so size stops at
        // 100001.
        const std::size_t wanted = std::min(piece, limit + 1 - size);
        bytes.resize(size + wanted);
        const std::size_t read = readBytes(descriptor, bytes.data() + size, wanted, error);
        size += read;
        // A short read is the end or a failure; error stays 0 at the end.
        if (read < wanted || size == limit + 1) {
            break;
        }
        piece *= 2;
    }
    close(descriptor);
    bytes.resize(size);
    return error == 0;
}
