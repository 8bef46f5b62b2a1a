#pragma once

#include <cstddef>
#include <string>

// The calls on files and signals that wave-export makes where the systems
// differ. On POSIX systems (posix/) they are the system's own; on Windows
// (windows/) they are the C runtime's and Win32's, which open and replace
// files otherwise, separate folders by either slash, and know fewer signals.
// The descriptors are the C runtime's on both, for read, write and close.

/// The characters that end the folder part of a path: "/", and on Windows
/// also "\\" and the ':' of a drive.
extern const char FolderSeparators[];

/// Where a file lies: its device and its number there, which tell any two
/// files apart, whatever names they are given.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long number = 0;
};

/// The identity of the file that `path` names: through a symbolic link, of
/// the file it points to, or with `ofLinkItself` of the link. False when the
/// name names nothing.
bool identityOfName(const char* path, bool ofLinkItself, FileIdentity& identity);

/// The identity of the file open on `descriptor`. False when it has none
/// that a name could share (a pipe or a terminal on Windows).
bool identityOfDescriptor(int descriptor, FileIdentity& identity);

/// Opens `path` to read its bytes as they are, not inherited by programs it
/// starts. -1, with errno set, when it cannot.
int openToRead(const char* path);

/// Creates a new file, open to read and write, under a unique name made from
/// `pattern` by replacing its last six characters, "XXXXXX", in place, as
/// mkstemp does. The file can be removed while it is open. -1, with errno
/// set, when it cannot.
int createUniqueFile(char* pattern);

/// Makes what is written to `descriptor` arrive as it is written: on
/// Windows a standard stream turns each line feed into CR LF. Does nothing
/// elsewhere.
void writeBytesAsTheyAre(int descriptor);

/// Gives the open file the permissions that a new file gets from the umask,
/// where the system has them. False, with errno set, when it cannot.
bool giveNewFileMode(int descriptor);

/// Flushes the file's data to the disk. False, with errno set, when the
/// disk does not take it.
bool syncFile(int descriptor);

/// Renames `from` to `to`, both in the same folder, replacing a file of that
/// name in one step. False, with errno set, when it cannot.
bool replaceFile(const char* from, const char* to);

/// Flushes the folder's own entries, so that a new name in it survives a
/// crash. A folder that cannot be opened (write and search permission only)
/// or synced at all (some file systems refuse) is no failure; a sync that
/// fails, as on an input/output error, is, with `error` set.
bool syncDirectory(const std::string& directory, int& error);

/// The longest file name, in bytes, that `directory` takes.
std::size_t longestNameIn(const std::string& directory);

/// Has `handler` called on each signal that ends a process by default and
/// comes from outside it: from the terminal (Ctrl-C, Ctrl-\, Ctrl-Break, a
/// hang-up, a closed console), from kill or timeout, from a reader that
/// went away, from a time limit. A signal that the caller chose to ignore
/// (nohup) stays ignored. The handler may only make async-signal-safe calls.
void catchInterrupts(void (*handler)(int signalNumber));

/// Holds those signals back until releaseInterrupts, so that none falls
/// between the creation of a file and the handler that removes it.
void holdInterrupts();
void releaseInterrupts();

/// Has a write past the process's file size limit fail, to be reported,
/// instead of ending the process by a signal (SIGXFSZ). Windows has no such
/// limit.
void failWritesPastTheSizeLimit();
