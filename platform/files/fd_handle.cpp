/*
 * Moves and closes an owned descriptor, so each descriptor is closed once and a moved-from handle
 * holds -1.
 */
#include "platform/files/fd_handle.h"

#include <unistd.h>

namespace platform {

TFdHandle& TFdHandle::operator=(TFdHandle&& other) noexcept {
  if (this != &other) {
    Close();
    fFd = other.fFd;
    other.fFd = -1;
  }
  return *this;
}

void TFdHandle::Close() {
  if (fFd >= 0) close(fFd);
  fFd = -1;
}

}  // namespace platform
