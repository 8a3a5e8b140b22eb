#pragma once
// What other processes leave in a log folder, for the file layer's and the
// log writer's tests: a socket under a file's name, a lock held on a file.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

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
// lock the log writer takes) on all of it. Returns the descriptor, which the
// caller closes to drop the lock, or -1.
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

}  // namespace testsupport
