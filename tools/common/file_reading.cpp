#include "common/file_reading.h"

#include <unistd.h>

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
    bytes.resize(limit + 1);
    const std::size_t size = readBytes(descriptor, bytes.data(), bytes.size(), error);
    close(descriptor);
    bytes.resize(size);
    return error == 0;
}
