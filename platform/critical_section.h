#pragma once
// TCriticalSection: a lock that the thread holding it may take again (as the
// Windows critical section allows), so code that logs from inside a locked
// section cannot deadlock on itself. Meets BasicLockable: use it with
// std::lock_guard.
#include <chrono>
#include <mutex>

namespace platform {

class TCriticalSection {
 public:
  void Acquire() { fMutex.lock(); }
  void Release() { fMutex.unlock(); }
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  bool TryEnter() { return fMutex.try_lock(); }
  // Acquire for a lock that is held only briefly: tries again, with a CPU
  // pause between tries, for up to `spinFor` before it sleeps. Sleeping and
  // being woken costs more than a short wait and leaves the lock idle while
  // the woken thread is scheduled; the bound still puts waiters to sleep
  // when the lock is held for long.
  void AcquireSpinning(std::chrono::microseconds spinFor);

  void lock() { Acquire(); }
  void unlock() { Release(); }

 private:
  std::recursive_mutex fMutex;
};

}  // namespace platform
