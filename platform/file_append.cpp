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

bool Fail(std::string* aError, const char* what, const std::string& aFileName,
          const std::string& why) {
  if (aError) *aError = std::string(what) + " \"" + aFileName + "\": " + why;
  return false;
}

bool FailErrno(std::string* aError, const char* what, const std::string& aFileName, int err) {
  return Fail(aError, what, aFileName, SystemReason(err));
}

// What the checks and the repair need to know of the locked file.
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
bool StatLocked(int fd, FileFacts& aFacts) {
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

// Empty when the opened file may be appended to, else why not.
std::string RefusalOf(const FileFacts& aFile) {
  if (!S_ISREG(aFile.mode)) return "not a regular file";
  if (aFile.uid != geteuid()) return "owned by uid " + std::to_string(aFile.uid);
  if (aFile.links != 1) return std::to_string(aFile.links) + " links";
  return {};
}

bool LockForWrite(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The offset just after the last CR LF before aSize (0 when there is none),
// or -1 when the file cannot be read.
off_t EndOfLastLine(int fd, off_t aSize) {
  char buf[4096];
  off_t end = aSize;  // bytes [0, end) are still to be searched
  while (end > 0) {
    const off_t start = end > static_cast<off_t>(sizeof buf) ? end - sizeof buf : 0;
    const ssize_t n = pread(fd, buf, static_cast<size_t>(end - start), start);
    if (n != end - start) return -1;
    for (ssize_t i = n - 1; i >= 1; --i)
      if (buf[i] == '\n' && buf[i - 1] == '\r') return start + i + 1;
    end = start + 1;  // keep one byte: a CR LF may straddle two blocks
    if (start == 0) break;
  }
  return 0;
}

// Where the last append of this process ended with CR LF, written and read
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

// Cuts off a last line without its CR LF. Returns the size afterwards, or -1.
off_t CutUnendedLine(int fd, const FileFacts& aFile) {
  const off_t aSize = aFile.size;
  char tail[2];
  if (aSize == 0) return 0;
  if (EndsWhereWeLeftIt(aFile)) return aSize;
  if (aSize >= 2 && pread(fd, tail, 2, aSize - 2) == 2 && tail[0] == '\r' && tail[1] == '\n')
    return aSize;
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

bool AppendToFileLocked(const std::string& aFileName, const std::string& aBytes,
                        std::string* aError) {
  const int fd =
      open(aFileName.c_str(),
           O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return FailErrno(aError, "open", aFileName, errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }  // closing also drops the lock
  } closer{fd};
  // Locked first, then checked: one stat gives both the checks and the
  // size, which no other writer can change while the lock is held. A file
  // that is refused was only locked, never changed.
  if (!LockForWrite(fd)) return FailErrno(aError, "lock", aFileName, errno);
  FileFacts file;
  if (!StatLocked(fd, file)) return FailErrno(aError, "stat", aFileName, errno);
  const std::string refusal = RefusalOf(file);
  if (!refusal.empty()) return Fail(aError, "refused", aFileName, refusal);
  // A file of ours that others may open could be locked by them.
  if ((file.mode & 077) != 0 && fchmod(fd, file.mode & 0700) != 0)
    return FailErrno(aError, "chmod", aFileName, errno);
  const off_t size = CutUnendedLine(fd, file);
  if (size < 0) return FailErrno(aError, "repair", aFileName, errno);
  if (const int err = WriteWhole(fd, aBytes, size); err != 0)
    return FailErrno(aError, "write", aFileName, err);
  if (aBytes.size() >= 2 && aBytes.compare(aBytes.size() - 2, 2, "\r\n") == 0)
    RememberEnd({file.dev, file.ino, size + static_cast<off_t>(aBytes.size())});
  return true;
}

bool MoveFileNoReplace(const std::string& aSource, const std::string& aDest, std::string* aError) {
  if (renameat2(AT_FDCWD, aSource.c_str(), AT_FDCWD, aDest.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return FailErrno(aError, "rename", aSource, errno);
  // The file system cannot rename without replacing: link refuses an
  // existing target just the same.
  if (link(aSource.c_str(), aDest.c_str()) != 0) return FailErrno(aError, "link", aSource, errno);
  if (unlink(aSource.c_str()) != 0) {
    const int err = errno;
    unlink(aDest.c_str());
    return FailErrno(aError, "unlink", aSource, err);
  }
  return true;
}

}  // namespace platform
