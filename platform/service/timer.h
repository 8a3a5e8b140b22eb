#pragma once
// A timer in the manner of the class library's TTimer: an interval in
// milliseconds, an enabled switch and a tick handler. Ticks are delivered by
// the message loop the timer belongs to (the main loop by default), in that
// loop's thread; a tick is never delivered while the previous one runs.
// Enabling (again) or changing the interval restarts the interval from now,
// so a handler that disables its timer and enables it at the end gets its
// next tick one full interval after it ended.
//
// A new timer is disabled, with an interval of 1000 ms.
//
// Threads: Enabled/Interval may be set from any thread; OnTimer must be set
// before the timer is enabled.
#include <atomic>
#include <functional>

#include "platform/service/message_loop.h"

namespace platform {

class TTimer {
 public:
  explicit TTimer(TMessageLoop& loop = TMessageLoop::Main());
  ~TTimer();  // disarms the timer
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  unsigned Interval() const { return fInterval; }
  void SetInterval(unsigned msecs);  // 0 stops the ticks, as the class library does
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool value);

  std::function<void(TTimer& sender)> OnTimer;

 private:
  friend class TMessageLoop;
  void Update();
  void Fire();

  TMessageLoop& fLoop;
  std::atomic<unsigned> fInterval{1000};
  std::atomic<bool> fEnabled{false};
};

}  // namespace platform
