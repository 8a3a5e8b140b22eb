/*
 * Reads a descriptor to its end in 64 KiB chunks, tells why a stat is not a regular file, and
 * takes a file's identity, size and times as a version to compare.
 */
#include "platform/files/file_read.h"

#include <errno.h>
#include <unistd.h>

#include "platform/files/posix_error.h"

namespace platform {

int ReadToEnd(int fd, std::string& bytes) {
  char buf[65536];
  while (true) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      // An interrupted read is simply retried; any other failure returns its errno, keeping the
      // bytes appended so far.
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
}

std::string NotRegularFileReason(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
  return "Not a regular file";
}

bool TFileVersion::operator==(const TFileVersion& other) const {
  return dev == other.dev && ino == other.ino && size == other.size &&
         mtime.tv_sec == other.mtime.tv_sec && mtime.tv_nsec == other.mtime.tv_nsec &&
         ctime.tv_sec == other.ctime.tv_sec && ctime.tv_nsec == other.ctime.tv_nsec;
}

int FileVersionOf(int fd, TFileVersion& version) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  version = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return 0;
}

}  // namespace platform
