#include "common/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/descriptor_io.h"
#include "common/shown_name.h"
#include "platform/system_files.h"

namespace {

// The temporary's name for the interrupt handler, which may only make
// async-signal-safe calls: no allocation, so a fixed array. It is also the
// pattern that mkstemp fills in, so the handler always sees the name of the
// file as soon as the file exists.
char TemporaryName[4096];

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
    holdInterrupts();
    std::memcpy(TemporaryName, pattern.c_str(), pattern.size() + 1);
    const int descriptor = createUniqueFile(TemporaryName);
    const int error = errno;
    if (descriptor < 0) {
        forgetTemporary();
    } else {
        catchInterrupts(removeTemporaryAndDie);
    }
    releaseInterrupts();
    errno = error;
    return descriptor;
}

// Where the target's name ends its directory part: the temporary goes there.
std::size_t baseNameStart(const std::string& target)
{
    const std::size_t separator = target.find_last_of(FolderSeparators);
    return separator == std::string::npos ? 0 : separator + 1;
}

// The folder is named without its last separator, unless that is all there
// is of it ("/") or it ends a drive's name ("C:\").
std::string directoryOf(const std::string& target)
{
    const std::size_t start = baseNameStart(target);
    if (start == 0) {
        return ".";
    }
    const bool whole = start == 1 || target[start - 1] == ':' || target[start - 2] == ':';
    return target.substr(0, whole ? start : start - 1);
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

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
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
    if (!giveNewFileMode(descriptor)) {
        problem = systemError("cannot set the permissions of " + quotedName(output.temporary), errno);
        abandonOutput(output);
        return false;
    }
    return true;
}

bool writeAllBytes(int descriptor, const unsigned char* bytes, std::size_t count,
                   const std::string& shownName, std::string& problem)
{
    int error = 0;
    if (writeBytes(descriptor, bytes, count, error) != count) {
        problem = systemError("cannot write " + shownName, error);
        return false;
    }
    return true;
}

bool finishOutput(PendingOutput& output, std::string& problem)
{
    // A full disk may only show at the flush or the close.
    if (!syncFile(output.descriptor)) {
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
    if (!replaceFile(output.temporary.c_str(), output.target.c_str())) {
        problem = systemError("cannot write " + quotedName(output.target), errno);
        abandonOutput(output);
        return false;
    }
    forgetTemporary();
    // Once renamed, the file is complete; the new name is on the disk only
    // when its directory is.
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
