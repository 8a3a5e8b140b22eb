#pragma once
// What other processes leave in a log folder, for the file layer's and the
// log writer's tests: a socket under a file's name, a lock held on a file, a
// reader holding locks on a log file.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/file_append.h"

namespace testsupport {

// A unix socket bound at `path`; false when it cannot be made here.
inline bool BindSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
  memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);  // the name stays
  return bound;
}

// Opens `file` (created, 0600, when missing and `type` is F_WRLCK) and holds
// an open-file-description lock of `type` (F_RDLCK: a reader's, F_WRLCK: the
// lock the log writer takes on its writers' lock file) on all of it. Returns
// the descriptor, which the caller closes to drop the lock, or -1.
inline int HoldLock(const std::string& file, short type) {
  const int fd = type == F_RDLCK
                     ? open(file.c_str(), O_RDONLY | O_CLOEXEC)
                     : open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Holds the writers' lock of the log folder `folder` as another writer
// would, in the middle of a line; see HoldLock.
inline int HoldWritersLock(const std::string& folder) {
  return HoldLock(folder + "/" + platform::kWritersLockName, F_WRLCK);
}

// The locks a reader of a log file (a tail, a grep, a log shipper) may take.
enum class TReaderLock { FlockShared, FlockExclusive, PosixRead, OfdRead };

inline const char* ReaderLockName(TReaderLock kind) {
  switch (kind) {
    case TReaderLock::FlockShared:
      return "flock LOCK_SH";
    case TReaderLock::FlockExclusive:
      return "flock LOCK_EX";
    case TReaderLock::PosixRead:
      return "POSIX F_RDLCK";
    case TReaderLock::OfdRead:
      return "OFD F_RDLCK";
  }
  return "?";
}

// A child process that opens `file` read-only, once per lock in `kinds`, as
// the user `uid` (unless it is -1), takes those locks without waiting and
// holds them until the object goes. A process of its own: the test's own
// closes of the file would drop a POSIX lock of the test process.
class TLockingReader {
 public:
  TLockingReader(const std::string& file, const std::vector<TReaderLock>& kinds,
                 uid_t uid = static_cast<uid_t>(-1)) {
    int report[2], hold[2];
    if (pipe2(report, O_CLOEXEC) != 0) return;
    if (pipe2(hold, O_CLOEXEC) != 0) {
      close(report[0]);
      close(report[1]);
      return;
    }
    fPid = fork();
    if (fPid == 0) {
      close(report[0]);
      close(hold[1]);
      char ok = Lock(file, kinds, uid) ? '1' : '0';
      if (write(report[1], &ok, 1) != 1) _exit(1);
      char end;
      while (read(hold[0], &end, 1) > 0) {
      }
      _exit(0);
    }
    close(report[1]);
    close(hold[0]);
    fHold = hold[1];
    char ok = '0';
    fHolding = fPid > 0 && read(report[0], &ok, 1) == 1 && ok == '1';
    close(report[0]);
  }
  ~TLockingReader() {
    if (fHold >= 0) close(fHold);  // the reader ends, its locks with it
    if (fPid > 0) waitpid(fPid, nullptr, 0);
  }
  TLockingReader(const TLockingReader&) = delete;
  TLockingReader& operator=(const TLockingReader&) = delete;

  // Whether every lock was taken.
  bool Holding() const { return fHolding; }

 private:
  static bool Lock(const std::string& file, const std::vector<TReaderLock>& kinds, uid_t uid) {
    if (uid != static_cast<uid_t>(-1) && (setgid(uid) != 0 || setuid(uid) != 0)) return false;
    for (TReaderLock kind : kinds) {
      const int fd = open(file.c_str(), O_RDONLY);  // kept open: the lock lives with it
      if (fd < 0) return false;
      struct flock lock {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      const bool taken = kind == TReaderLock::FlockShared      ? flock(fd, LOCK_SH | LOCK_NB) == 0
                         : kind == TReaderLock::FlockExclusive ? flock(fd, LOCK_EX | LOCK_NB) == 0
                         : kind == TReaderLock::PosixRead      ? fcntl(fd, F_SETLK, &lock) == 0
                                                               : fcntl(fd, F_OFD_SETLK, &lock) == 0;
      if (!taken) return false;
    }
    return true;
  }

  pid_t fPid = -1;
  int fHold = -1;
  bool fHolding = false;
};

}  // namespace testsupport
