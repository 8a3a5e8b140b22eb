#pragma once
// File operations of the log writer: appending one whole line, and moving a
// file without ever replacing another.
#include <sys/types.h>

#include <string>

namespace platform {

// Appends aBytes (whole lines, each ended by CR LF) to the end of aFileName
// as one locked write:
// - open(O_RDWR|O_APPEND|O_CREAT|O_NOFOLLOW|O_NONBLOCK); a new file gets
//   mode 0600, so no other user can open it, let alone lock it;
// - an open-file-description write lock on the whole file (fcntl
//   F_OFD_SETLK, F_WRLCK, not waiting) held for the write: it needs a
//   writable descriptor, and a reader's flock does not conflict with it.
//   Writers that follow this protocol, in this process or another, never
//   interleave;
// - the locked descriptor must be a regular file owned by the effective
//   user with one link, else the append is refused and the file left as it
//   was (a link planted under the name never redirects it); group and other
//   bits of an older file of ours are cleared;
// - still under the lock, a last line left without its CR LF (a writer
//   killed in mid-write) is cut off first, and a failed write is undone by
//   truncating back to the size before it, so the file only ever holds
//   whole lines.
// Returns false when the open, the lock (held elsewhere), a check, the
// repair or the write fails; aError then holds the path and the reason.
// Threads: any thread, any number at once.
bool AppendToFileLocked(const std::string& aFileName, const std::string& aBytes,
                        std::string* aError = nullptr);

// The write(2) used by this file layer. A test installs a replacement to
// make writes fail (ENOSPC, EIO) or come up short; nullptr restores write(2).
// Returns the replacement in force before. Safe to call from any thread; the
// replacement must be callable from every thread that writes.
using TWriteCall = ssize_t (*)(int aFd, const void* aBuf, size_t aCount);
TWriteCall SetWriteCall(TWriteCall aCall);

// Moves aSource to aDest only when aDest does not exist
// (renameat2 RENAME_NOREPLACE, or link + unlink where the file system lacks
// it). Returns false, leaving both names as they were, when aDest exists or
// the move fails; aError then holds the reason, if given.
bool MoveFileNoReplace(const std::string& aSource, const std::string& aDest,
                       std::string* aError = nullptr);

}  // namespace platform
