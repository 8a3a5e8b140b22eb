#pragma once
// The main thread's message loop: it delivers posted messages and the ticks of
// every enabled TTimer, one at a time, until a quit request. A quit request
// never interrupts a message or tick that is being delivered; Run returns
// after it.
//
// Threads: Run and ProcessDue belong to the main thread. Post, Quit and the
// timer calls (through TTimer) may come from any thread; they take the loop's
// lock and wake Run. Handlers run with no lock held, so a handler may enable,
// disable or re-time any timer, its own included.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>

namespace platform {

class TTimer;

class TMessageLoop {
 public:
  using TMonotonicSource = std::function<int64_t()>;  // milliseconds, never going back
  using TExceptionHandler = std::function<void(const std::exception&)>;

  // `monotonic` defaults to CLOCK_MONOTONIC, so wall-clock jumps (daylight
  // saving, clock corrections) never stretch or squeeze a timer interval.
  explicit TMessageLoop(TMonotonicSource monotonic = {});
  ~TMessageLoop();
  TMessageLoop(const TMessageLoop&) = delete;
  TMessageLoop& operator=(const TMessageLoop&) = delete;

  // The loop of the program's main thread; timers created without a loop use it.
  static TMessageLoop& Main();

  void Post(std::function<void()> message);
  void Quit();
  bool QuitRequested() const;
  void ClearQuit();  // before Run, when a loop is run more than once

  // Delivers messages and ticks until Quit. A handler's exception goes to the
  // exception handler (or is dropped when none is set) and the loop goes on.
  void Run();

  // Delivers the posted messages and the ticks due at `nowMs` (of the
  // monotonic source) without waiting; returns the milliseconds until the
  // next tick, or -1 when no timer is enabled. Lets a test drive timers
  // without sleeping.
  int64_t ProcessDue(int64_t nowMs);

  void SetExceptionHandler(TExceptionHandler handler);
  int64_t NowMs() const;
  // How many messages and ticks have been delivered, counted as each starts:
  // an exception handler tells by it whether the delivery before also failed.
  uint64_t Deliveries() const { return fDeliveries.load(std::memory_order_relaxed); }

 private:
  friend class TTimer;
  void Arm(TTimer* timer, int64_t intervalMs);  // restarts the interval from now
  void Disarm(TTimer* timer);
  // Takes one due message or tick under the lock, or nothing.
  bool TakeOne(int64_t nowMs, std::function<void()>& work);
  void Deliver(const std::function<void()>& work);

  TMonotonicSource fMonotonic;
  mutable std::mutex fLock;
  std::condition_variable fWake;
  std::deque<std::function<void()>> fPosted;
  std::map<TTimer*, int64_t> fDue;  // enabled timers and their next due time
  bool fQuit = false;
  TExceptionHandler fOnException;
  std::atomic<uint64_t> fDeliveries{0};
};

}  // namespace platform
