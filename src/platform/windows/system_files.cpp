#include "platform/system_files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace {

// The C runtime's signals that come from outside: Ctrl-C, Ctrl-Break, and
// the termination it raises itself. A console that is closed, a log-off and
// a shut-down reach the process as control events, which the handler below
// takes as SIGTERM.
constexpr int InterruptSignals[] = {SIGINT, SIGBREAK, SIGTERM};

// Windows runs a console's signal handlers on a thread of their own, which
// this lock holds back while the main thread creates a file.
SRWLOCK InterruptLock = SRWLOCK_INIT;
void (*InterruptHandler)(int) = nullptr;

void heldHandler(int signalNumber)
{
    AcquireSRWLockExclusive(&InterruptLock);
    InterruptHandler(signalNumber);
    ReleaseSRWLockExclusive(&InterruptLock);
}

BOOL WINAPI consoleClosed(DWORD event)
{
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        heldHandler(SIGTERM);
        return TRUE;
    }
    return FALSE;
}

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
        return EINVAL;
    default:
        return EIO;
    }
}

// Letters and digits for the unique part of a name, from a counter and the
// clock: CREATE_NEW refuses a name that exists, and another one is tried.
void fillUniquePart(char* unique, std::uint64_t seed)
{
    static const char Characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 6; ++i) {
        unique[i] = Characters[seed % 36];
        seed /= 36;
    }
}

} // namespace

const char FolderSeparators[] = "/\\:";

namespace {

// The volume's serial number and the file's index on it.
bool identityOfHandle(HANDLE file, FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information)) {
        return false;
    }
    identity.device = information.dwVolumeSerialNumber;
    identity.number = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

} // namespace

bool identityOfName(const char* path, bool ofLinkItself, FileIdentity& identity)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (ofLinkItself ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    const HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = identityOfHandle(file, identity);
    CloseHandle(file);
    return known;
}

bool identityOfDescriptor(int descriptor, FileIdentity& identity)
{
    const std::intptr_t handle = _get_osfhandle(descriptor);
    if (handle == -1 || handle == -2) {
        return false;
    }
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    return GetFileType(file) == FILE_TYPE_DISK && identityOfHandle(file, identity);
}

int openToRead(const char* path)
{
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

// Opened with FILE_SHARE_DELETE, so that it can be removed while open, as
// on POSIX systems: by an interrupt handler on its own thread.
int createUniqueFile(char* pattern)
{
    const std::size_t length = std::strlen(pattern);
    if (length < 6) {
        errno = EINVAL;
        return -1;
    }
    char* unique = pattern + length - 6;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::uint64_t seed = static_cast<std::uint64_t>(now.QuadPart) * 6364136223846793005u + GetCurrentProcessId();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fillUniquePart(unique, seed);
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const HANDLE file = CreateFileA(pattern, GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
                continue;
            }
            errno = errnoOf(error);
            return -1;
        }
        const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(file);
            DeleteFileA(pattern);
            errno = EMFILE;
        }
        return descriptor;
    }
    errno = EEXIST;
    return -1;
}

void writeBytesAsTheyAre(int descriptor)
{
    _setmode(descriptor, _O_BINARY);
}

// A new file on Windows is writable; it has no permissions of the umask's
// kind.
bool giveNewFileMode(int /*descriptor*/)
{
    return true;
}

bool syncFile(int descriptor)
{
    return _commit(descriptor) == 0;
}

// The rename reaches the disk before the call returns.
bool replaceFile(const char* from, const char* to)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    errno = errnoOf(GetLastError());
    return false;
}

// Windows flushes no folder on its own through the C runtime; the rename's
// MOVEFILE_WRITE_THROUGH has put the new name on the disk.
bool syncDirectory(const std::string& /*directory*/, int& /*error*/)
{
    return true;
}

// NTFS and FAT's long names: 255 characters.
std::size_t longestNameIn(const std::string& /*directory*/)
{
    return 255;
}

void catchInterrupts(void (*handler)(int))
{
    InterruptHandler = handler;
    for (int signalNumber : InterruptSignals) {
        if (std::signal(signalNumber, heldHandler) == SIG_IGN) {
            std::signal(signalNumber, SIG_IGN);
        }
    }
    SetConsoleCtrlHandler(consoleClosed, TRUE);
}

void holdInterrupts()
{
    AcquireSRWLockExclusive(&InterruptLock);
}

void releaseInterrupts()
{
    ReleaseSRWLockExclusive(&InterruptLock);
}

void failWritesPastTheSizeLimit() {}
