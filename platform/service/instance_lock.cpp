#include "platform/service/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/path_walk.h"
#include "platform/files/posix_error.h"
#include "platform/text/int_text.h"

namespace platform {
namespace {

TInstanceLock Fail(TInstanceLock::TState state, std::string reason) {
  TInstanceLock result;
  result.state = state;
  result.reason = std::move(reason);
  return result;
}

// The pid the file holds, or 0 when it holds none.
pid_t ReadPid(int fd) {
  char text[32];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  std::string digits(text, static_cast<size_t>(n));
  while (!digits.empty() && (digits.back() == '\n' || digits.back() == ' ')) digits.pop_back();
  int64_t pid = 0;
  if (!TryDecimalToInt64(digits, pid) || pid <= 0 || pid > INT32_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// The holder writes its pid right after taking the lock; a second instance
// that comes in between finds the file empty for a moment.
pid_t HolderPid(int fd) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (const pid_t pid = ReadPid(fd)) return pid;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  return 0;
}

// Overwrites the file with "<pid>\n": written first, then cut to length, so
// a reader never finds it empty once a pid was written.
bool WritePid(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  ssize_t n;
  while ((n = pwrite(fd, text.data(), text.size(), 0)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(text.size()) &&
         ftruncate(fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace

TInstanceLock TakeInstanceLock(int folderFd, const std::string& name) {
  TFdHandle file(openat(folderFd, name.c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!file.Valid()) {
    switch (errno) {
      case ELOOP:
        return Fail(TInstanceLock::Refused, "a symbolic link");
      case EISDIR:
      case ENXIO:  // a socket
        return Fail(TInstanceLock::Refused, "not a regular file");
      default:
        return Fail(TInstanceLock::Failed, "open: " + SystemReason(errno));
    }
  }
  // Checked before the lock is tried or a byte written: what is refused
  // stays as it was.
  struct stat st {};
  if (fstat(file.Fd(), &st) != 0)
    return Fail(TInstanceLock::Failed, "stat: " + SystemReason(errno));
  if (!S_ISREG(st.st_mode)) return Fail(TInstanceLock::Refused, "not a regular file");
  if (!TrustedOwner(st.st_uid))
    return Fail(TInstanceLock::Refused, "owned by uid " + std::to_string(st.st_uid));
  if (st.st_nlink != 1) return Fail(TInstanceLock::Refused, std::to_string(st.st_nlink) + " links");
  // Others must not hold our lock to keep the service from starting.
  if ((st.st_mode & 077) != 0 && fchmod(file.Fd(), st.st_mode & 0700) != 0)
    return Fail(TInstanceLock::Failed, "chmod: " + SystemReason(errno));
  int rc;
  while ((rc = flock(file.Fd(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    if (errno != EWOULDBLOCK) return Fail(TInstanceLock::Failed, "lock: " + SystemReason(errno));
    TInstanceLock result;
    result.state = TInstanceLock::Held;
    result.holder = HolderPid(file.Fd());
    return result;
  }
  TInstanceLock result;
  // Without its pid (a full disk) the lock still holds; a second instance
  // then cannot name the first.
  if (!WritePid(file.Fd())) result.reason = "write: " + SystemReason(errno);
  result.state = TInstanceLock::Taken;
  result.file = std::move(file);
  return result;
}

}  // namespace platform
