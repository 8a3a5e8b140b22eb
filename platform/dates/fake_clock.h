#pragma once
// A settable clock for tests and benchmarks. Sleep does not wait: it moves
// the clock forward, so a retry loop that sleeps past midnight really lands
// on the next day.
//
// Set places the clock at a local time. SetReal places it at a POSIX time
// instead: Now() then converts that moment with the process's time zone at
// each call, as the system clock does, so a test can stand in the hour that
// is repeated when daylight saving ends, or change the zone under it.
#include <mutex>

#include "platform/dates/clock.h"

namespace platform {

class TFakeClock : public TClock {
 public:
  explicit TFakeClock(TDateTime start = 0) : fNow(start) {}

  TDateTime Now() override {
    std::lock_guard<std::mutex> lock(fMutex);
    return fHasReal ? DateTimeFromTimespec(fReal) : fNow;
  }
  timespec RealNow() override {
    std::lock_guard<std::mutex> lock(fMutex);
    return fHasReal ? fReal : TimespecFromDateTime(fNow);
  }
  void Sleep(unsigned msecs) override {
    std::lock_guard<std::mutex> lock(fMutex);
    Move(msecs);
    ++fSleepCount;
    fSleptMSecs += msecs;
  }

  void Set(TDateTime value) {
    std::lock_guard<std::mutex> lock(fMutex);
    fNow = value;
    fHasReal = false;
  }
  void SetReal(timespec value) {
    std::lock_guard<std::mutex> lock(fMutex);
    fReal = value;
    fHasReal = true;
  }
  void Advance(int64_t msecs) {
    std::lock_guard<std::mutex> lock(fMutex);
    Move(msecs);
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
  void Move(int64_t msecs) {
    if (!fHasReal) {
      fNow = IncMilliSecond(fNow, msecs);
      return;
    }
    const int64_t ns =
        static_cast<int64_t>(fReal.tv_sec) * 1000000000 + fReal.tv_nsec + msecs * 1000000;
    fReal.tv_sec = static_cast<time_t>(ns / 1000000000);
    fReal.tv_nsec = static_cast<long>(ns % 1000000000);
  }

  std::mutex fMutex;
  TDateTime fNow;
  timespec fReal{};
  bool fHasReal = false;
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
