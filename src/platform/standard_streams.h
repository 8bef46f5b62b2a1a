#pragma once

// The descriptors 0, 1 and 2 as the process found them at its start: the
// system's own on POSIX systems (posix/), the C runtime's on Windows
// (windows/).

/// Which of the standard descriptors were closed when the process started.
struct ClosedStandardStreams {
    bool input = false;  ///< descriptor 0
    bool output = false; ///< descriptor 1
    bool errors = false; ///< descriptor 2
};

/// Opens /dev/null (NUL on Windows) on each of the descriptors 0 to 2 that
/// is closed. A closed one would otherwise be the number the next open file
/// takes, and
/// what the program or a library then writes to its standard output or
/// error, or reads from its input, would go into that file instead. Call it
/// before anything opens a file. Returns which descriptors were closed.
ClosedStandardStreams fillClosedStandardStreams();
