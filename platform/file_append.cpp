#include "platform/file_append.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

bool Fail(std::string* aError, const std::string& what, int err) {
  if (aError) *aError = what + ": " + strerror(err);
  return false;
}

}  // namespace

bool AppendToFileLocked(const std::string& aFileName, const std::string& aBytes,
                        std::string* aError) {
  int fd = open(aFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(aError, "open \"" + aFileName + "\"", errno);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd);
    return Fail(aError, "lock \"" + aFileName + "\"", err);
  }
  const char* p = aBytes.data();
  size_t left = aBytes.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);  // closing also drops the lock
      return Fail(aError, "write \"" + aFileName + "\"", err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) return Fail(aError, "close \"" + aFileName + "\"", errno);
  return true;
}

bool MoveFileNoReplace(const std::string& aSource, const std::string& aDest,
                       std::string* aError) {
  if (renameat2(AT_FDCWD, aSource.c_str(), AT_FDCWD, aDest.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    return Fail(aError, "rename \"" + aSource + "\"", errno);
  // The file system cannot rename without replacing: link refuses an
  // existing target just the same.
  if (link(aSource.c_str(), aDest.c_str()) != 0)
    return Fail(aError, "link \"" + aSource + "\"", errno);
  if (unlink(aSource.c_str()) != 0) {
    int err = errno;
    unlink(aDest.c_str());
    return Fail(aError, "unlink \"" + aSource + "\"", err);
  }
  return true;
}

}  // namespace platform
