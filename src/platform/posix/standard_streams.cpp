#include "platform/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool isClosed(int descriptor)
{
    return fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
}

// Opened in ascending order, each /dev/null takes the lowest free number,
// which is the one it fills; the dup2 is for the case that it is not.
void fillWithNothing(int descriptor)
{
    const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
        dup2(opened, descriptor);
        close(opened);
    }
}

} // namespace

ClosedStandardStreams fillClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = isClosed(STDIN_FILENO);
    closed.output = isClosed(STDOUT_FILENO);
    closed.errors = isClosed(STDERR_FILENO);
    if (closed.input) {
        fillWithNothing(STDIN_FILENO);
    }
    if (closed.output) {
        fillWithNothing(STDOUT_FILENO);
    }
    if (closed.errors) {
        fillWithNothing(STDERR_FILENO);
    }
    return closed;
}
