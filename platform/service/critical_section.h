#pragma once
// TCriticalSection: a lock that the thread holding it may take again (as the
// Windows critical section allows), so code that logs from inside a locked
// section cannot deadlock on itself. Meets BasicLockable: use it with
// std::lock_guard. A waiter sleeps in the kernel (a futex) at once: the log
// lock is held for a line's system calls, and threads that spun for it
// burnt a core each for no gain.
#include <mutex>

namespace platform {

class TCriticalSection {
 public:
  void Acquire() { fMutex.lock(); }
  void Release() { fMutex.unlock(); }
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  bool TryEnter() { return fMutex.try_lock(); }

  void lock() { Acquire(); }
  void unlock() { Release(); }

 private:
  std::recursive_mutex fMutex;
};

}  // namespace platform
