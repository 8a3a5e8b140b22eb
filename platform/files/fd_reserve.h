#pragma once
// A few file descriptors held back from the rest of the process, so that a
// walk that met the limit (at most 32 folder handles of its own, on top of
// whatever else the process holds) can still have its error written: the
// log writer opens its file for every line.
//
// Threads: one owner; a release lasts for one scope of the owner's thread.
#include <vector>

#include "platform/files/fd_handle.h"

namespace platform {

class TFdReserve {
 public:
  // Takes up to `count` descriptors (fewer when the process has fewer left).
  explicit TFdReserve(int count);

  // Gives the descriptors back to the process for its own life, and takes
  // them again (as many as it can) when it ends.
  class TReleased {
   public:
    explicit TReleased(TFdReserve& reserve) : fReserve(reserve) { fReserve.fHeld.clear(); }
    ~TReleased() { fReserve.Take(); }
    TReleased(const TReleased&) = delete;
    TReleased& operator=(const TReleased&) = delete;

   private:
    TFdReserve& fReserve;
  };

  int Held() const { return static_cast<int>(fHeld.size()); }

 private:
  void Take();

  int fCount;
  std::vector<TFdHandle> fHeld;
};

}  // namespace platform
