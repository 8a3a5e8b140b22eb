#include "platform/files/file_append.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/files/posix_error.h"

namespace platform {
namespace {

std::atomic<TWriteCall> gWriteCall{nullptr};
// Forks of this process so far, counted in each child: a lock file
// descriptor opened before a fork is the parent's.
std::atomic<unsigned> gForks{0};

void CountFork() { gForks.fetch_add(1, std::memory_order_relaxed); }

// aResult, with aWhy in aError when asked for; for an append and for an open.
template <typename TResult>
TResult Fail(std::string* aError, TResult aResult, const std::string& aWhy) {
  if (aError) *aError = aWhy;
  return aResult;
}

TAppendResult FailErrno(std::string* aError, const char* aStep, int err) {
  return Fail(aError, TAppendResult::Failed, std::string(aStep) + ": " + SystemReason(err));
}

// Read once: the file checks run on every line, and the process's user does
// not change under them.
uid_t EffectiveUser() {
  static const uid_t uid = geteuid();
  return uid;
}

// What the checks and the repair need to know of the opened file.
struct FileFacts {
  mode_t mode = 0;
  uid_t uid = 0;
  nlink_t links = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
};

// Asks only for these fields: a stat that also reads the change time makes
// the kernel stamp the next write with a fine-grained time, which costs more
// than the stat itself (multigrain time stamps).
bool StatOpened(int fd, FileFacts& aFacts) {
  constexpr unsigned kNeeded =
      STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO | STATX_SIZE;
  struct statx sx {};
  if (statx(fd, "", AT_EMPTY_PATH, kNeeded, &sx) == 0 && (sx.stx_mask & kNeeded) == kNeeded) {
    aFacts = {sx.stx_mode,
              sx.stx_uid,
              sx.stx_nlink,
              makedev(sx.stx_dev_major, sx.stx_dev_minor),
              static_cast<ino_t>(sx.stx_ino),
              static_cast<off_t>(sx.stx_size)};
    return true;
  }
  struct stat st {};  // a kernel or file system without statx's basic fields
  if (fstat(fd, &st) != 0) return false;
  aFacts = {st.st_mode, st.st_uid, st.st_nlink, st.st_dev, st.st_ino, st.st_size};
  return true;
}

// Empty when the opened file may be written, else why not.
std::string RefusalOf(const FileFacts& aFile) {
  if (!S_ISREG(aFile.mode)) return "not a regular file";
  if (aFile.uid != EffectiveUser()) return "owned by uid " + std::to_string(aFile.uid);
  if (aFile.links != 1) return std::to_string(aFile.links) + " links";
  return {};
}

// What became of opening a file of ours.
enum class TOpened {
  Opened,
  NotOurs,  // a link, not a regular file, another user's, a hard link
  Closed,   // the system will not open it for writing, however often asked
  Gone,     // the folder was removed
  Failed,   // worth another attempt
};

// Opens aName in aFolder (aFlags | O_CREAT, no link followed, a new file
// 0600) and checks the descriptor: a regular file of the effective user with
// one link, whose group and other bits are then cleared. A file that is not
// ours is neither changed nor kept open. aError gets the reason otherwise.
TOpened OpenOwn(int aFolder, const char* aName, int aFlags, TFdHandle& aFile, FileFacts& aFacts,
                std::string* aError) {
  aFile = TFdHandle(openat(
      aFolder, aName, aFlags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!aFile.Valid()) {
    const int err = errno;
    switch (err) {
      case ENOENT:  // O_CREAT finds no folder: it was removed
        return Fail(aError, TOpened::Gone, "open: " + SystemReason(err));
      case ELOOP:
        return Fail(aError, TOpened::NotOurs, "a symbolic link");
      case EISDIR:
      case ENXIO:  // a socket
        return Fail(aError, TOpened::NotOurs, "not a regular file");
      case EROFS:
      case EACCES:
      case EPERM:
      case ENAMETOOLONG:
        return Fail(aError, TOpened::Closed, "open: " + SystemReason(err));
      default:
        return Fail(aError, TOpened::Failed, "open: " + SystemReason(err));
    }
  }
  if (!StatOpened(aFile.Fd(), aFacts))
    return Fail(aError, TOpened::Failed, "stat: " + SystemReason(errno));
  if (std::string refusal = RefusalOf(aFacts); !refusal.empty()) {
    aFile.Close();
    return Fail(aError, TOpened::NotOurs, refusal);
  }
  if ((aFacts.mode & 077) != 0 && fchmod(aFile.Fd(), aFacts.mode & 0700) != 0)
    return Fail(aError, TOpened::Failed, "chmod: " + SystemReason(errno));
  return TOpened::Opened;
}

// What a file that could not be opened means for the append; aNotOurs is
// the result for a file that is no file of ours.
TAppendResult ResultOf(TOpened aOpened, TAppendResult aNotOurs) {
  switch (aOpened) {
    case TOpened::NotOurs:
      return aNotOurs;
    case TOpened::Closed:
      return TAppendResult::Refused;
    case TOpened::Gone:
      return TAppendResult::FolderGone;
    case TOpened::Opened:  // not asked
    case TOpened::Failed:
      break;
  }
  return TAppendResult::Failed;
}

bool SetLock(int fd, short aType) {
  struct flock lock {};
  lock.l_type = aType;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The offset just after the last LF before aSize (0 when there is none), or
// -1 when the file cannot be read. Lines of other writers may end in a bare
// LF: they are whole lines too.
off_t EndOfLastLine(int fd, off_t aSize) {
  char buf[4096];
  off_t end = aSize;  // bytes [0, end) are still to be searched
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof buf) ? end - sizeof buf : 0;
    const ssize_t n = pread(fd, buf, static_cast<size_t>(end - start), start);
    if (n != end - start) return -1;
    if (const void* lf = memrchr(buf, '\n', static_cast<size_t>(n)))
      return start + (static_cast<const char*>(lf) - buf) + 1;
    end = start;
  }
  return 0;
}

// Where the last append of this process ended with a line end, written and
// read only under the writers' lock: a file still that size ends there, and
// its last byte need not be read again.
struct LastEnd {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = -1;
};
std::mutex gLastEndMutex;
LastEnd gLastEnd;

bool EndsWhereWeLeftIt(const FileFacts& aFile) {
  std::lock_guard<std::mutex> lock(gLastEndMutex);
  return gLastEnd.size == aFile.size && gLastEnd.ino == aFile.ino && gLastEnd.dev == aFile.dev;
}

void RememberEnd(const LastEnd& aEnd) {
  std::lock_guard<std::mutex> lock(gLastEndMutex);
  gLastEnd = aEnd;
}

// Cuts off the bytes after the last LF. Returns the size afterwards, or -1.
off_t CutUnendedLine(int fd, const FileFacts& aFile) {
  const off_t aSize = aFile.size;
  char tail;
  if (aSize == 0) return 0;
  if (EndsWhereWeLeftIt(aFile)) return aSize;
  if (pread(fd, &tail, 1, aSize - 1) == 1 && tail == '\n') return aSize;
  const off_t end = EndOfLastLine(fd, aSize);
  if (end < 0 || ftruncate(fd, end) != 0) return -1;
  return end;
}

// Writes all of aBytes; on failure truncates back to aSize and returns the
// errno, else 0.
int WriteWhole(int fd, const std::string& aBytes, off_t aSize) {
  const TWriteCall call = gWriteCall.load(std::memory_order_relaxed);
  const char* p = aBytes.data();
  size_t left = aBytes.size();
  while (left > 0) {
    const ssize_t n = call ? call(fd, p, left) : write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      // The lock is still held: nobody has written after our bytes.
      if (ftruncate(fd, aSize) != 0) return errno;
      return err;
    }
    p += n;  // a short write goes on with the rest
    left -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

TWriteCall SetWriteCall(TWriteCall aCall) { return gWriteCall.exchange(aCall); }

TAppendResult TWritersLock::Take(int aFolder, std::string* aError) {
  static const int counting = pthread_atfork(nullptr, nullptr, CountFork);
  (void)counting;
  for (int round = 0;; ++round) {
    const unsigned forks = gForks.load(std::memory_order_relaxed);
    if (!fFile.Valid() || fForks != forks) {
      FileFacts facts;
      const TOpened opened = OpenOwn(aFolder, kWritersLockName, O_RDWR, fFile, facts, aError);
      if (opened != TOpened::Opened) {
        fFile.Close();
        return ResultOf(opened, TAppendResult::LockRefused);
      }
      fDev = facts.dev;
      fIno = facts.ino;
      fForks = forks;
    }
    if (!SetLock(fFile.Fd(), F_WRLCK)) return FailErrno(aError, "lock", errno);
    // The lock counts only on the file the folder's name holds now: another
    // writer opens that one.
    struct stat st {};
    if (fstatat(aFolder, kWritersLockName, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_ino == fIno &&
        st.st_dev == fDev)
      return TAppendResult::Written;
    Release();
    fFile.Close();
    if (round > 0) return Fail(aError, TAppendResult::Failed, "lock: the lock file keeps changing");
  }
}

void TWritersLock::Release() { SetLock(fFile.Fd(), F_UNLCK); }

TAppendResult AppendToFileLocked(int aFolder, TWritersLock& aLock, const std::string& aName,
                                 const std::string& aBytes, std::string* aError) {
  if (aName.find('/') != std::string::npos)
    return Fail(aError, TAppendResult::Refused, "a path, not a name");
  if (aName == kWritersLockName)
    return Fail(aError, TAppendResult::Refused, "the writers' lock file");
  if (const TAppendResult taken = aLock.Take(aFolder, aError); taken != TAppendResult::Written)
    return taken;
  struct Releaser {
    TWritersLock& lock;
    ~Releaser() { lock.Release(); }
  } releaser{aLock};
  // Declared after the releaser: closed before the lock is given back.
  TFdHandle file;
  FileFacts facts;
  const TOpened opened = OpenOwn(aFolder, aName.c_str(), O_RDWR | O_APPEND, file, facts, aError);
  if (opened != TOpened::Opened) return ResultOf(opened, TAppendResult::Refused);
  // Read under the lock, the size is where this line goes.
  const off_t size = CutUnendedLine(file.Fd(), facts);
  if (size < 0) return FailErrno(aError, "repair", errno);
  if (const int err = WriteWhole(file.Fd(), aBytes, size); err != 0)
    return FailErrno(aError, "write", err);
  if (!aBytes.empty() && aBytes.back() == '\n')
    RememberEnd({facts.dev, facts.ino, size + static_cast<off_t>(aBytes.size())});
  return TAppendResult::Written;
}

bool NameExistsAt(int aFolder, const std::string& aName) {
  struct stat st {};
  return fstatat(aFolder, aName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool MoveFileNoReplace(int aFolder, const std::string& aSource, const std::string& aDest,
                       std::string* aError) {
  const auto fail = [aError](const char* aStep, int err) {
    if (aError) *aError = std::string(aStep) + ": " + SystemReason(err);
    return false;
  };
  if (aSource.find('/') != std::string::npos || aDest.find('/') != std::string::npos)
    return fail("rename", EINVAL);
  const char* source = aSource.c_str();
  const char* dest = aDest.c_str();
  if (renameat2(aFolder, source, aFolder, dest, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return fail("rename", errno);
  // The file system cannot rename without replacing: linkat refuses an
  // existing target just the same.
  if (linkat(aFolder, source, aFolder, dest, 0) != 0) return fail("link", errno);
  if (unlinkat(aFolder, source, 0) != 0) {
    const int err = errno;
    unlinkat(aFolder, dest, 0);
    return fail("unlink", err);
  }
  return true;
}

}  // namespace platform
