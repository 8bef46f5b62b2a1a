#pragma once

#include <cstdio>
#include <string>

// What the tools write besides their files: the usage and the version on
// standard output, a slip of the command line on standard error, and the
// check that what they write does not replace what they read.

/// Writes `text` on standard output and flushes it. False, with `problem`
/// set to the system's error (EBADF for a standard output that was closed
/// at the start), when that fails: a full disk, a reader that went away.
bool showOnStandardOutput(const char* text, bool standardOutputClosed, std::string& problem);

/// Tells a slip of the command line in its one line, "TOOL: problem", and
/// where the usage is: "Try 'TOOL --help'.", on `errors`.
void reportUsageSlip(const char* tool, const std::string& problem, std::FILE* errors = stderr);

/// Whether writing to `output` (a name, whose directory entry is replaced,
/// or with `toStandardOutput` standard output itself) would replace or
/// write into the file named `input`, by whatever name either is given. A
/// symbolic link as `output` is replaced alone, so it is not the input;
/// false when `input` names nothing.
bool outputIsTheInput(const std::string& input, const std::string& output, bool toStandardOutput,
                      bool standardOutputClosed);
