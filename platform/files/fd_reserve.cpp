#include "platform/files/fd_reserve.h"

#include <fcntl.h>

namespace platform {

TFdReserve::TFdReserve(int count) : fCount(count) { Take(); }

void TFdReserve::Take() {
  // O_PATH opens nothing that could block, and needs no access rights.
  if (fHeld.empty()) fHeld.emplace_back(open("/", O_PATH | O_CLOEXEC));
  if (!fHeld.back().Valid()) {
    fHeld.clear();
    return;
  }
  while (static_cast<int>(fHeld.size()) < fCount) {
    TFdHandle copy(fcntl(fHeld.front().Fd(), F_DUPFD_CLOEXEC, 0));
    if (!copy.Valid()) return;
    fHeld.push_back(std::move(copy));
  }
}

}  // namespace platform
