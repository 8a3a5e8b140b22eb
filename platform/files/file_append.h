#pragma once
// File operations of the log writer, relative to the descriptor of a log
// folder the caller has resolved: appending one whole line, and moving a
// file without ever replacing another.
#include <sys/types.h>

#include <string>

#include "platform/files/fd_handle.h"

namespace platform {

// What became of an append.
enum class TAppendResult {
  Written,
  Failed,       // another writer holds the writers' lock, or a system error:
                // worth another attempt
  Refused,      // the name is no file of ours to write (a link, a folder, a FIFO,
                // a socket, another user's file, a hard link), or the system
                // will not open it for writing (a read-only file system, no
                // access, a name too long): another attempt finds the same
  LockRefused,  // the writers' lock file is no file of ours (as for Refused)
  FolderGone,   // the folder was removed: nothing can be created in it
};

// The writers' lock file of a log folder. Hidden (a leading dot), so a
// cleanup of the folder never collects it.
inline constexpr const char* kWritersLockName = ".nxlog.lock";

// How the writers of a log folder take turns, in one process and across
// processes: an open-file-description write lock (fcntl F_OFD_SETLK,
// F_WRLCK, not waiting) on the whole of kWritersLockName in the folder,
// never a lock on a log file. The lock file is made 0600 and only a regular
// file of the effective user with one link is used, narrowed to 0600 if
// others could open it; so only the writers' own user can hold the lock, and
// a reader's lock on a log file (flock, POSIX or OFD) stops no line.
//
// The lock file's descriptor is kept between lines. After each lock is
// taken, the name in the folder written to must still be that very file:
// when it is not (another folder now, the file removed or replaced), the
// descriptor is dropped and the file opened again in that folder. A process
// forked off never shares the descriptor with its parent: it opens its own.
//
// Threads: one thread at a time; give each thread its own, or hold a lock
// of your own around AppendToFileLocked.
class TWritersLock {
 public:
  TWritersLock() = default;
  TWritersLock(const TWritersLock&) = delete;
  TWritersLock& operator=(const TWritersLock&) = delete;

 private:
  friend TAppendResult AppendToFileLocked(int, TWritersLock&, const std::string&,
                                          const std::string&, std::string*);
  // Takes the lock for a line in aFolder, the file opened (again) first
  // when needed.
  TAppendResult Take(int aFolder, std::string* aError);
  void Release();

  TFdHandle fFile;
  dev_t fDev = 0;
  ino_t fIno = 0;
  unsigned fForks = 0;  // the process's forks when fFile was opened
};

// Appends aBytes (whole lines, each ended by CR LF) to the end of the
// file aName in the folder aFolder (a descriptor the caller has checked) as
// one write under aLock:
// - aLock is taken first; another writer holding it makes the attempt fail
//   ("lock: Resource temporarily unavailable");
// - openat(O_RDWR|O_APPEND|O_CREAT|O_NOFOLLOW|O_NONBLOCK); a new file gets
//   mode 0600; aName is one name, never a path;
// - the opened descriptor must be a regular file owned by the effective
//   user with one link, else the append is refused and the file left as it
//   was (a link planted under the name never redirects it); group and other
//   bits of an older file of ours are cleared then, so no other user opens
//   it again;
// - still under the lock, bytes after the last LF (a writer killed in
//   mid-write) are cut off first, and a failed write is undone by truncating
//   back to the size before it, so the file only ever holds whole lines,
//   lines of other writers ended by a bare LF included.
// On anything but Written, aError holds the reason ("not a regular file",
// "lock: Resource temporarily unavailable"; for LockRefused what the lock
// file is, "a symbolic link").
// Threads: any thread, with a lock of its own (see TWritersLock).
TAppendResult AppendToFileLocked(int aFolder, TWritersLock& aLock, const std::string& aName,
                                 const std::string& aBytes, std::string* aError = nullptr);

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
