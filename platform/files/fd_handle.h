#pragma once
// Owning one open file descriptor: a folder walked through, a file being
// read, a link being looked at. Closed when the handle goes, so no early
// return leaks it.
//
// Threads: a handle belongs to one thread at a time.

namespace platform {

// Owns one open descriptor (or none: -1) and closes it.
class TFdHandle {
 public:
  TFdHandle() = default;
  explicit TFdHandle(int fd) : fFd(fd) {}
  ~TFdHandle() { Close(); }
  TFdHandle(TFdHandle&& other) noexcept : fFd(other.fFd) { other.fFd = -1; }
  TFdHandle& operator=(TFdHandle&& other) noexcept;
  TFdHandle(const TFdHandle&) = delete;
  TFdHandle& operator=(const TFdHandle&) = delete;

  bool Valid() const { return fFd >= 0; }
  int Fd() const { return fFd; }
  // Closes the descriptor now; the handle is invalid afterwards.
  void Close();

 private:
  int fFd = -1;
};

}  // namespace platform
