/*
 * Provides the process clock. RealClock reads CLOCK_REALTIME and sleeps with nanosleep. gClock
 * holds an installed clock, if any, and CurrentClock falls back to the system clock when none is
 * installed. The free functions Now, Date, RealNow and Sleep all go through CurrentClock, so
 * installing a clock redirects every one of them.
 */
#include "platform/dates/clock.h"

#include <time.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

class RealClock : public TClock {
 public:
  TDateTime Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return DateTimeFromTimespec(ts);
  }
  timespec RealNow() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
  }
  void Sleep(unsigned msecs) override {
    timespec req{static_cast<time_t>(msecs / 1000), static_cast<long>(msecs % 1000) * 1000000L};
    // When a signal interrupts nanosleep, it writes the remaining time into req, so the loop
    // resumes with only the remainder.
    while (nanosleep(&req, &req) == -1 && errno == EINTR) {
    }
  }
};

// Atomic so that a SetClock on one thread and reads on others do not race on the pointer. The
// clock object's lifetime stays with the caller.
std::atomic<TClock*> gClock{nullptr};

}  // namespace

TClock& SystemClock() {
  // A function-local static, constructed on first use.
  static RealClock clock;
  return clock;
}

void SetClock(TClock* clock) { gClock.store(clock); }

TClock& CurrentClock() {
  TClock* c = gClock.load();
  return c ? *c : SystemClock();
}

TDateTime Now() { return CurrentClock().Now(); }
TDateTime Date() { return DateOf(Now()); }
timespec RealNow() { return CurrentClock().RealNow(); }
void RefreshTimeZone() { tzset(); }
void Sleep(unsigned msecs) { CurrentClock().Sleep(msecs); }

}  // namespace platform
