#pragma once
// The one clock of the process. Everything that asks for the local time or
// waits goes through it, so a test can place the whole system at any moment
// (23:59:59.990, the 1st of a month) and let waits pass without sleeping.
#include "platform/dates/datetime.h"

namespace platform {

class TClock {
 public:
  virtual ~TClock() = default;
  virtual TDateTime Now() = 0;  // local wall-clock time, millisecond resolution
  virtual void Sleep(unsigned msecs) = 0;
  // The same moment as POSIX time, for measuring real elapsed time: local
  // time is ambiguous in the hour repeated when daylight saving ends. The
  // default converts Now() back (through mktime).
  virtual timespec RealNow() { return TimespecFromDateTime(Now()); }
};

// The real clock: clock_gettime(CLOCK_REALTIME) as local time, nanosleep.
TClock& SystemClock();

// Installs `clock` as the process clock; nullptr restores the system clock.
// The caller keeps ownership and must keep it alive while installed.
void SetClock(TClock* clock);
TClock& CurrentClock();

TDateTime Now();
TDateTime Date();  // today, midnight
timespec RealNow();
// Reads the machine's time zone again (TZ, /etc/localtime), so local times
// taken afterwards follow a change made while the process runs (glibc
// serialises this with its own conversions in other threads).
void RefreshTimeZone();
void Sleep(unsigned msecs);

}  // namespace platform
