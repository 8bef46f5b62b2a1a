/*
 * Supplies the POSIX steps for replacing a file whole: unique temporary, mode, sync, rename,
 * directory sync. Files are compared by device and inode number. Signals can be held back
 * meanwhile; hold and release share one saved mask, so they must pair up without nesting.
 */
#include "platform/system_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

namespace {

constexpr int InterruptSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                                    SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

sigset_t MaskBeforeHold;

} // namespace

const char FolderSeparators[] = "/";

namespace {

FileIdentity identityOf(const struct stat& status)
{
    FileIdentity identity;
    identity.device = status.st_dev;
    identity.number = status.st_ino;
    return identity;
}

} // namespace

bool identityOfName(const char* path, bool ofLinkItself, FileIdentity& identity)
{
    struct stat status{};
    if ((ofLinkItself ? lstat(path, &status) : stat(path, &status)) != 0) {
        return false;
    }
    identity = identityOf(status);
    return true;
}

bool identityOfDescriptor(int descriptor, FileIdentity& identity)
{
    struct stat status{};
    if (fstat(descriptor, &status) != 0) {
        return false;
    }
    identity = identityOf(status);
    return true;
}

int openToRead(const char* path)
{
    return open(path, O_RDONLY | O_CLOEXEC);
}

int createUniqueFile(char* pattern)
{
    return mkstemp(pattern);
}

void writeBytesAsTheyAre(int /*descriptor*/) {}

// mkstemp creates the file for its owner alone (0600).
bool giveNewFileMode(int descriptor)
{
    // The mask can only be read by setting it, hence the second call; a mask of 022 gives mode
    // 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return fchmod(descriptor, 0666 & ~mask) == 0;
}

bool syncFile(int descriptor)
{
    return fsync(descriptor) == 0;
}

bool replaceFile(const char* from, const char* to)
{
    return std::rename(from, to) == 0;
}

// A directory that cannot be opened, or whose file system refuses to sync directories (EINVAL,
// ENOTSUP), counts as synced. `error` is set only when the result is false.
bool syncDirectory(const std::string& directory, int& error)
{
    const int descriptor = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        return true;
    }
    bool synced = true;
    if (fsync(descriptor) != 0 && errno != EINVAL && errno != ENOTSUP) {
        error = errno;
        synced = false;
    }
    close(descriptor);
    return synced;
}

std::size_t longestNameIn(const std::string& directory)
{
    const long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

void catchInterrupts(void (*handler)(int))
{
    for (int signalNumber : InterruptSignals) {
        // A signal ignored from the start, as SIGHUP under nohup, stays ignored.
        if (std::signal(signalNumber, handler) == SIG_IGN) {
            std::signal(signalNumber, SIG_IGN);
        }
    }
}

void holdInterrupts()
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    for (int signalNumber : InterruptSignals) {
        sigaddset(&interrupts, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &interrupts, &MaskBeforeHold);
}

// Restores the earlier mask rather than unblocking the list, so signals blocked before the hold
// stay blocked; pending ones arrive now.
void releaseInterrupts()
{
    sigprocmask(SIG_SETMASK, &MaskBeforeHold, nullptr);
}

// With SIGXFSZ ignored, an oversized write fails with EFBIG instead of ending the process.
void failWritesPastTheSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
