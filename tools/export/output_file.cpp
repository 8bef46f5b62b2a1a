#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The temporary's name for the interrupt handler, which may only make
// async-signal-safe calls: no allocation, so a fixed array. It is also the
// pattern that mkstemp fills in, so the handler always sees the name of the
// file as soon as the file exists.
char TemporaryName[4096];

constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

void removeTemporaryAndDie(int signalNumber)
{
    if (TemporaryName[0] != '\0') {
        unlink(TemporaryName);
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void forgetTemporary()
{
    TemporaryName[0] = '\0';
}

// Creates the file under a unique name from `pattern` (ending in XXXXXX) with
// the interrupt handlers in place. The signals are held back meanwhile, so
// that none falls between the creation and the handlers.
int createTemporary(const std::string& pattern)
{
    if (pattern.size() >= sizeof TemporaryName) {
        errno = ENAMETOOLONG;
        return -1;
    }
    sigset_t interrupts;
    sigset_t previous;
    sigemptyset(&interrupts);
    for (int signalNumber : InterruptSignals) {
        sigaddset(&interrupts, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &interrupts, &previous);
    std::memcpy(TemporaryName, pattern.c_str(), pattern.size() + 1);
    const int descriptor = mkstemp(TemporaryName);
    const int error = errno;
    if (descriptor < 0) {
        forgetTemporary();
    } else {
        for (int signalNumber : InterruptSignals) {
            // A signal that the caller chose to ignore (nohup) stays ignored.
            if (std::signal(signalNumber, removeTemporaryAndDie) == SIG_IGN) {
                std::signal(signalNumber, SIG_IGN);
            }
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return descriptor;
}

// Where the target's name ends its directory part: the temporary goes there.
std::size_t baseNameStart(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string directoryOf(const std::string& target)
{
    const std::size_t start = baseNameStart(target);
    if (start == 0) {
        return ".";
    }
    return start == 1 ? std::string("/") : target.substr(0, start - 1);
}

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool beginOutput(const std::string& target, PendingOutput& output, std::string& problem)
{
    struct stat existing{};
    if (stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        problem = systemError("cannot write '" + target + "'", EISDIR);
        return false;
    }
    const std::size_t start = baseNameStart(target);
    const int descriptor = createTemporary(target.substr(0, start) + "." + target.substr(start) + ".XXXXXX");
    if (descriptor < 0) {
        problem = systemError("cannot create a file in '" + directoryOf(target) + "'", errno);
        return false;
    }
    output.target = target;
    output.temporary = TemporaryName;
    output.descriptor = descriptor;
    if (fchmod(descriptor, newFileMode()) != 0) {
        problem = systemError("cannot set the permissions of '" + output.temporary + "'", errno);
        abandonOutput(output);
        return false;
    }
    return true;
}

bool writeAllBytes(int descriptor, const unsigned char* bytes, std::size_t count,
                   const std::string& name, std::string& problem)
{
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            problem = systemError("cannot write " + name, errno);
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool finishOutput(PendingOutput& output, std::string& problem)
{
    // A full disk may only show at the flush or the close.
    if (fsync(output.descriptor) != 0) {
        problem = systemError("cannot write '" + output.target + "'", errno);
        abandonOutput(output);
        return false;
    }
    const int closed = close(output.descriptor);
    output.descriptor = -1;
    if (closed != 0) {
        problem = systemError("cannot write '" + output.target + "'", errno);
        abandonOutput(output);
        return false;
    }
    if (rename(output.temporary.c_str(), output.target.c_str()) != 0) {
        problem = systemError("cannot write '" + output.target + "'", errno);
        abandonOutput(output);
        return false;
    }
    forgetTemporary();
    return true;
}

void abandonOutput(PendingOutput& output)
{
    if (output.descriptor >= 0) {
        close(output.descriptor);
        output.descriptor = -1;
    }
    if (!output.temporary.empty()) {
        unlink(output.temporary.c_str());
    }
    forgetTemporary();
}
