#include "platform/posix/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool isClosed(int descriptor)
{
    return fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
}

// The lowest free number is the closed one being filled, so the open lands
// there; the flags are the ones a reader or a writer of it would need.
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
    // In ascending order, so that each open takes the number it fills.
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
