#pragma once
// Reading a whole small file through a descriptor that was opened (and, where
// it matters, checked) beforehand, so that what is read is what was checked.
//
// Every function may be called from any thread; the descriptor stays the
// caller's.
#include <sys/stat.h>

#include <string>

namespace platform {

// Owns one open descriptor (or none: -1) and closes it.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int fd) : fFd(fd) {}
  ~TFileHandle();
  TFileHandle(TFileHandle&& other) noexcept : fFd(other.fFd) { other.fFd = -1; }
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  bool Valid() const { return fFd >= 0; }
  int Fd() const { return fFd; }

 private:
  int fFd = -1;
};

// Appends everything from the descriptor's position to its end to `bytes`.
// Returns 0, or the errno of the read that failed.
int ReadToEnd(int fd, std::string& bytes);

// "" for a regular file; else why it is not read as one: "Is a directory",
// or "Not a regular file" for a FIFO, device or socket (whose reads could
// block for good or never end).
std::string NotRegularFileReason(const struct stat& st);

}  // namespace platform
