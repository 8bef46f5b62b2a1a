/*
 * Writes the tools' texts to the standard streams and compares input and output by file identity
 * rather than by name.
 */
#include "common/tool_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system_files.h"

bool showOnStandardOutput(const char* text, bool standardOutputClosed, std::string& problem)
{
    // Output to stdout is buffered, so a full disk may only show at the flush.
    if (!standardOutputClosed && std::fputs(text, stdout) != EOF && std::fflush(stdout) == 0) {
        return true;
    }
    problem = std::strerror(standardOutputClosed ? EBADF : errno);
    return false;
}

void reportUsageSlip(const char* tool, const std::string& problem, std::FILE* errors)
{
    std::fprintf(errors, "%s: %s\nTry '%s --help'.\n", tool, problem.c_str(), tool);
}

bool outputIsTheInput(const std::string& input, const std::string& output, bool toStandardOutput,
                      bool standardOutputClosed)
{
    FileIdentity read;
    FileIdentity written;
    // An input that cannot be identified counts as different, and so does an output, such as one
    // not yet created.
    if (!identityOfName(input.c_str(), false, read)) {
        return false;
    }
    if (toStandardOutput) {
        if (standardOutputClosed || !identityOfDescriptor(STDOUT_FILENO, written)) {
            return false;
        }
    } else if (!identityOfName(output.c_str(), true, written)) {
        return false;
    }
    // File numbers are unique only within one device, so both must match.
    return read.device == written.device && read.number == written.number;
}
