#pragma once
// File operations of the log writer, relative to the descriptor of a log
// folder the caller has resolved: appending one whole line, and moving a
// file without ever replacing another.
#include <sys/types.h>

#include <string>

namespace platform {

// What became of an append.
enum class TAppendResult {
  Written,
  Failed,      // a lock held elsewhere or a system error: worth another attempt
  Refused,     // the name is no file of ours to write (a link, a folder, a FIFO,
               // a socket, another user's file, a hard link), or the system
               // will not open it for writing (a read-only file system, no
               // access, a name too long): another attempt finds the same
  FolderGone,  // the folder was removed: nothing can be created in it
};

// Appends aBytes (whole lines, each ended by CR LF) to the end of the
// file aName in the folder aFolder (a descriptor the caller has checked) as
// one locked write:
// - openat(O_RDWR|O_APPEND|O_CREAT|O_NOFOLLOW|O_NONBLOCK); a new file gets
//   mode 0600, so no other user can open it, let alone lock it; aName is one
//   name, never a path;
// - the opened descriptor must be a regular file owned by the effective
//   user with one link, else the append is refused and the file left as it
//   was (a link planted under the name never redirects it); group and other
//   bits of an older file of ours are cleared then, before the lock is
//   tried, so a reader who holds a lock on it is shut out from then on;
// - an open-file-description write lock on the whole file (fcntl
//   F_OFD_SETLK, F_WRLCK, not waiting) held for the write: it needs a
//   writable descriptor, and a reader's flock does not conflict with it.
//   Writers that follow this protocol, in this process or another, never
//   interleave;
// - still under the lock, bytes after the last LF (a writer killed in
//   mid-write) are cut off first, and a failed write is undone by truncating
//   back to the size before it, so the file only ever holds whole lines,
//   lines of other writers ended by a bare LF included.
// On anything but Written, aError holds the reason ("not a regular file",
// "lock: Resource temporarily unavailable").
// Threads: any thread, any number at once.
TAppendResult AppendToFileLocked(int aFolder, const std::string& aName, const std::string& aBytes,
                                 std::string* aError = nullptr);

// The write(2) used by this file layer. A test installs a replacement to
// make writes fail (ENOSPC, EIO) or come up short; nullptr restores write(2).
// Returns the replacement in force before. Safe to call from any thread; the
// replacement must be callable from every thread that writes.
using TWriteCall = ssize_t (*)(int aFd, const void* aBuf, size_t aCount);
TWriteCall SetWriteCall(TWriteCall aCall);

// Whether aName names anything in aFolder (a link is not followed).
bool NameExistsAt(int aFolder, const std::string& aName);

// Moves the file aSource in the folder aFolder to aDest in the same folder
// only when aDest does not exist (renameat2 RENAME_NOREPLACE, or linkat +
// unlinkat where the file system lacks it); both are single names. Returns
// false, leaving both names as they were, when aDest exists or the move
// fails; aError then holds the reason, if given.
bool MoveFileNoReplace(int aFolder, const std::string& aSource, const std::string& aDest,
                       std::string* aError = nullptr);

}  // namespace platform
