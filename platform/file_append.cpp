#include "platform/file_append.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/posix_error.h"

namespace platform {
namespace {

std::atomic<TWriteCall> gWriteCall{nullptr};

TAppendResult Fail(std::string* aError, TAppendResult aResult, const std::string& aWhy) {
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
// than the stat itself (multigrain time stamps). The size is only a hint
// here: the caller reads it again under the lock.
bool StatOpened(int fd, FileFacts& aFacts) {
  constexpr unsigned kNeeded = STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO;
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

// Empty when the opened file may be appended to, else why not.
std::string RefusalOf(const FileFacts& aFile) {
  if (!S_ISREG(aFile.mode)) return "not a regular file";
  if (aFile.uid != EffectiveUser()) return "owned by uid " + std::to_string(aFile.uid);
  if (aFile.links != 1) return std::to_string(aFile.links) + " links";
  return {};
}

bool LockForWrite(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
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

// Where the last append of this process ended with a line end, written and read
// only under the file's lock: a file still that size ends there, and its
// last two bytes need not be read again.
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

TAppendResult AppendToFileLocked(int aFolder, const std::string& aName, const std::string& aBytes,
                                 std::string* aError) {
  if (aName.find('/') != std::string::npos)
    return Fail(aError, TAppendResult::Refused, "a path, not a name");
  const int fd =
      openat(aFolder, aName.c_str(),
             O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:  // O_CREAT finds no folder: it was removed
        return Fail(aError, TAppendResult::FolderGone, "open: " + SystemReason(ENOENT));
      case ELOOP:
        return Fail(aError, TAppendResult::Refused, "a symbolic link");
      case EISDIR:
      case ENXIO:  // a socket
        return Fail(aError, TAppendResult::Refused, "not a regular file");
      // The system will not let it be written, however often asked.
      case EROFS:
      case EACCES:
      case EPERM:
      case ENAMETOOLONG:
        return Fail(aError, TAppendResult::Refused, "open: " + SystemReason(errno));
      default:
        return FailErrno(aError, "open", errno);
    }
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }  // closing also drops the lock
  } closer{fd};
  // Checked on the descriptor before anything else: a file that is refused
  // is never locked nor changed. Type, owner and links are the file's own
  // and stay as checked; the size is read again under the lock.
  FileFacts file;
  if (!StatOpened(fd, file)) return FailErrno(aError, "stat", errno);
  const std::string refusal = RefusalOf(file);
  if (!refusal.empty()) return Fail(aError, TAppendResult::Refused, refusal);
  // A file of ours that others may open could be locked by them: narrowed
  // before our lock is tried, so such a lock fails this attempt at most.
  if ((file.mode & 077) != 0 && fchmod(fd, file.mode & 0700) != 0)
    return FailErrno(aError, "chmod", errno);
  if (!LockForWrite(fd)) return FailErrno(aError, "lock", errno);
  file.size = lseek(fd, 0, SEEK_END);
  if (file.size < 0) return FailErrno(aError, "seek", errno);
  const off_t size = CutUnendedLine(fd, file);
  if (size < 0) return FailErrno(aError, "repair", errno);
  if (const int err = WriteWhole(fd, aBytes, size); err != 0)
    return FailErrno(aError, "write", err);
  if (!aBytes.empty() && aBytes.back() == '\n')
    RememberEnd({file.dev, file.ino, size + static_cast<off_t>(aBytes.size())});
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
