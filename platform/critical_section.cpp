#include "platform/critical_section.h"

namespace platform {
namespace {

void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

void TCriticalSection::AcquireSpinning(std::chrono::microseconds spinFor) {
  using Clock = std::chrono::steady_clock;
  // Tried often: a waiter that takes the lock soon after it is freed keeps
  // it busy; measured, longer pauses between the tries only lost time.
  constexpr int kTriesPerLook = 16, kPausesPerTry = 2;
  if (TryEnter()) return;
  const auto until = Clock::now() + spinFor;
  do {
    for (int i = 0; i < kTriesPerLook; ++i) {
      for (int k = 0; k < kPausesPerTry; ++k) CpuRelax();
      if (TryEnter()) return;
    }
  } while (Clock::now() < until);
  Acquire();
}

}  // namespace platform
