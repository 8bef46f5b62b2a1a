#include "platform/standard_streams.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace {

constexpr DWORD StandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// The C runtime takes descriptors 0 to 2 from the standard handles at its
// start; one that the process was started without is closed.
bool isClosed(int descriptor)
{
    const HANDLE handle = GetStdHandle(StandardHandles[descriptor]);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

void fillWithNothing(int descriptor)
{
    const int opened = _open("NUL", (descriptor == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    if (opened >= 0 && opened != descriptor) {
        _dup2(opened, descriptor);
        _close(opened);
    }
}

} // namespace

ClosedStandardStreams fillClosedStandardStreams()
{
    ClosedStandardStreams closed;
    closed.input = isClosed(0);
    closed.output = isClosed(1);
    closed.errors = isClosed(2);
    if (closed.input) {
        fillWithNothing(0);
    }
    if (closed.output) {
        fillWithNothing(1);
    }
    if (closed.errors) {
        fillWithNothing(2);
    }
    return closed;
}
