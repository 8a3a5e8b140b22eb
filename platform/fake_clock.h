#pragma once
// A settable clock for tests and benchmarks. Sleep does not wait: it moves
// the clock forward, so a retry loop that sleeps past midnight really lands
// on the next day.
#include <mutex>

#include "platform/clock.h"

namespace platform {

class TFakeClock : public TClock {
 public:
  explicit TFakeClock(TDateTime start = 0) : fNow(start) {}

  TDateTime Now() override {
    std::lock_guard<std::mutex> lock(fMutex);
    return fNow;
  }
  void Sleep(unsigned msecs) override {
    std::lock_guard<std::mutex> lock(fMutex);
    fNow = IncMilliSecond(fNow, msecs);
    ++fSleepCount;
    fSleptMSecs += msecs;
  }

  void Set(TDateTime value) {
    std::lock_guard<std::mutex> lock(fMutex);
    fNow = value;
  }
  void Advance(int64_t msecs) {
    std::lock_guard<std::mutex> lock(fMutex);
    fNow = IncMilliSecond(fNow, msecs);
  }
  int SleepCount() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fSleepCount;
  }
  int64_t SleptMSecs() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fSleptMSecs;
  }

 private:
  std::mutex fMutex;
  TDateTime fNow;
  int fSleepCount = 0;
  int64_t fSleptMSecs = 0;
};

// Installs a fake clock for the lifetime of a scope.
class ScopedClock {
 public:
  explicit ScopedClock(TClock& clock) { SetClock(&clock); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform
