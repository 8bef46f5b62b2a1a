#pragma once

#include <cstddef>
#include <string>

// A file that appears under its name only once it is complete. It is written
// under a unique hidden name beside the target, in the same directory so
// that the final rename stays on one file system and is atomic, and removed
// again on any failure or on an interrupt: a reader never finds a
// half-written file under the target's name, and an existing file of that
// name stays as it was until the new one replaces it whole.

/// The file being written. One at a time per process.
struct PendingOutput {
    std::string target;
    std::string temporary;
    int descriptor = -1;
};

/// Creates the temporary file beside `target`, with the permissions a new
/// file would get from the umask. Done before the long render, so that a
/// missing or unwritable directory, a target that is a directory or a name
/// too long for its directory, is reported at once. False, with `problem`
/// set, when that cannot be done.
bool beginOutput(const std::string& target, PendingOutput& output, std::string& problem);

/// writeBytes for the whole of `bytes`. False, with `problem` naming
/// `shownName` and the system's error (a full disk, a size limit), when not
/// all of them could be written. shownName: as a message shows it, a file's
/// name through quotedName (never raw: it may hold control bytes), or
/// "standard output".
bool writeAllBytes(int descriptor, const unsigned char* bytes, std::size_t count,
                   const std::string& shownName, std::string& problem);

/// Flushes the temporary file to the disk, closes it, renames it over the
/// target and flushes the directory, so that the new name survives a crash.
/// On failure before the rename the temporary is removed; in every failure
/// `problem` says why.
bool finishOutput(PendingOutput& output, std::string& problem);

/// Closes and removes the temporary file; the target is left as it was.
void abandonOutput(PendingOutput& output);

/// Removes the temporary file of the output being written, if there is one,
/// by its name alone: for a failure that left no PendingOutput at hand (an
/// allocation that failed). Makes only async-signal-safe calls.
void removePendingTemporary();
