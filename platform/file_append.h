#pragma once
// File operations of the log writer: appending one whole line, and moving a
// file without ever replacing another.
#include <string>

namespace platform {

// Appends aBytes to the end of aFileName (created with mode 0644 when
// missing) in one locked write: open(O_WRONLY|O_APPEND|O_CREAT), an advisory
// flock(LOCK_EX|LOCK_NB) held for the write, close. Writers that follow the
// same protocol, in this process or another, never interleave inside a line.
// Returns false when the open, the lock (already held elsewhere) or the
// write fails; aError then holds the reason, if given.
bool AppendToFileLocked(const std::string& aFileName, const std::string& aBytes,
                        std::string* aError = nullptr);

// Moves aSource to aDest only when aDest does not exist
// (renameat2 RENAME_NOREPLACE, or link + unlink where the file system lacks
// it). Returns false, leaving both names as they were, when aDest exists or
// the move fails; aError then holds the reason, if given.
bool MoveFileNoReplace(const std::string& aSource, const std::string& aDest,
                       std::string* aError = nullptr);

}  // namespace platform
