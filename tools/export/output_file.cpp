#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "export/descriptor_io.h"
#include "export/shown_name.h"

namespace {

// The temporary's name for the interrupt handler, which may only make
// async-signal-safe calls: no allocation, so a fixed array. It is also the
// pattern that mkstemp fills in, so the handler always sees the name of the
// file as soon as the file exists.
char TemporaryName[4096];

// Every signal that ends a process by default and comes from outside it:
// from the terminal (Ctrl-C, Ctrl-\, a hang-up), from kill or timeout,
// from a reader of standard error that went away, from a CPU time limit.
constexpr int InterruptSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM,
                                    SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};

void forgetTemporary()
{
    TemporaryName[0] = '\0';
}

void removeTemporaryAndDie(int signalNumber)
{
    removePendingTemporary();
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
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

// The longest name, in bytes, that the target's directory takes.
std::size_t longestNameIn(const std::string& directory)
{
    const long longest = pathconf(directory.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

constexpr char HiddenPrefix[] = ".";
constexpr char UniqueSuffix[] = ".XXXXXX";

// The hidden name is the target's own between a dot and a unique suffix.
// For a name that leaves no room for those, the target's name is cut short
// in the hidden one, at the start of a UTF-8 character so that the hidden
// name still reads as text: never the target's own name.
std::string hiddenName(const std::string& baseName, std::size_t longest)
{
    const std::size_t added = sizeof HiddenPrefix - 1 + sizeof UniqueSuffix - 1;
    std::size_t kept = baseName.size();
    if (kept + added > longest) {
        kept = longest > added ? longest - added : 0;
        while (kept > 0 && (static_cast<unsigned char>(baseName[kept]) & 0xC0) == 0x80) {
            --kept;
        }
    }
    return HiddenPrefix + baseName.substr(0, kept) + UniqueSuffix;
}

// Once renamed, the file is complete; the new name is on the disk only when
// its directory is. A directory that cannot be read (write and search
// permission only) or synced at all (some file systems refuse) is no
// failure; a sync that fails, as on an input/output error, is.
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
        problem = systemError("cannot write " + quotedName(target), EISDIR);
        return false;
    }
    const std::size_t start = baseNameStart(target);
    const std::string directory = directoryOf(target);
    const std::size_t longest = longestNameIn(directory);
    if (target.size() - start > longest) {
        problem = systemError("cannot write " + quotedName(target), ENAMETOOLONG);
        return false;
    }
    const int descriptor = createTemporary(target.substr(0, start) + hiddenName(target.substr(start), longest));
    if (descriptor < 0) {
        problem = systemError("cannot create a file in " + quotedName(directory), errno);
        return false;
    }
    output.target = target;
    output.temporary = TemporaryName;
    output.descriptor = descriptor;
    if (fchmod(descriptor, newFileMode()) != 0) {
        problem = systemError("cannot set the permissions of " + quotedName(output.temporary), errno);
        abandonOutput(output);
        return false;
    }
    return true;
}

bool writeAllBytes(int descriptor, const unsigned char* bytes, std::size_t count,
                   const std::string& name, std::string& problem)
{
    int error = 0;
    if (writeBytes(descriptor, bytes, count, error) != count) {
        problem = systemError("cannot write " + name, error);
        return false;
    }
    return true;
}

bool finishOutput(PendingOutput& output, std::string& problem)
{
    // A full disk may only show at the flush or the close.
    if (fsync(output.descriptor) != 0) {
        problem = systemError("cannot write " + quotedName(output.target), errno);
        abandonOutput(output);
        return false;
    }
    const int closed = close(output.descriptor);
    output.descriptor = -1;
    if (closed != 0) {
        problem = systemError("cannot write " + quotedName(output.target), errno);
        abandonOutput(output);
        return false;
    }
    if (rename(output.temporary.c_str(), output.target.c_str()) != 0) {
        problem = systemError("cannot write " + quotedName(output.target), errno);
        abandonOutput(output);
        return false;
    }
    forgetTemporary();
    int error = 0;
    if (!syncDirectory(directoryOf(output.target), error)) {
        problem = systemError("cannot write " + quotedName(output.target), error);
        return false;
    }
    return true;
}

void removePendingTemporary()
{
    if (TemporaryName[0] != '\0') {
        unlink(TemporaryName);
    }
    forgetTemporary();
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
