#pragma once
// The file appender's tests: a logger with the service's settings writing
// into a fresh temporary folder, on a fake clock whose pauses can do
// something (free a lock, give back descriptors) while the appender waits,
// and what reaches the event log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "logging/nxLogging.h"
#include "platform/dates/fake_clock.h"
#include "platform/service/event_log.h"
#include "support/file_plants.h"
#include "support/temp_dir.h"

namespace appendertest {

inline platform::TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

constexpr uid_t kUser = 1000;  // "another user"

// Collects the event log's entries for the lifetime of a test.
struct EventSink {
  explicit EventSink(std::vector<std::string>& aInto) {
    platform::SetEventLogSink(
        [&aInto](platform::TEventType, const std::string& aMessage) { aInto.push_back(aMessage); });
  }
  ~EventSink() { platform::SetEventLogSink(nullptr); }
};

// A fake clock that calls onPause after each pause, with the number of
// pauses so far.
class TPausingClock : public platform::TFakeClock {
 public:
  using platform::TFakeClock::TFakeClock;
  void Sleep(unsigned msecs) override {
    platform::TFakeClock::Sleep(msecs);
    if (onPause) onPause(SleepCount());
  }
  std::function<void(int)> onPause;
};

class FileAppender : public ::testing::Test {
 protected:
  FileAppender() : clock(At(2017, 5, 2, 14, 30, 5, 250)), scoped(clock) {}

  // A logger writing into `logs` with the service's settings.
  void Init(nxLogging::TNxLogAppenderFileStrategy strategy, int retries = 10) {
    logger.initializeFileLogging("Purgeway Service", logs, "purgeway", retries, strategy);
    appender = dynamic_cast<nxLogging::TNxLogAppenderFile*>(logger.Appenders(0));
    ASSERT_NE(appender, nullptr);
  }
  std::string Read(const std::string& name) { return testsupport::ReadFileBytes(logs + name); }
  std::string Line(const std::string& module, const std::string& text, const std::string& stamp) {
    return "Purgeway Service|" + stamp + "|info." + module + "|" + text + "|" +
           logger.InstanceID() + "|" + logger.UserIdent() + "|none||" +
           nxLogging::CurrentThreadIdText() + "\r\n";
  }
  // The line that says how many lines were given up before it.
  std::string LostLine(int count, const std::string& reason, const std::string& stamp) {
    return "Purgeway Service|" + stamp + "|error|" + std::to_string(count) +
           " log lines could not be written: " + reason + "|" + logger.InstanceID() + "|" +
           logger.UserIdent() + "|||" + nxLogging::CurrentThreadIdText() + "\r\n";
  }

  // Holds the writers' lock of the log folder as another writer in the
  // middle of a line does; the caller closes it.
  int HoldWritersLock() {
    const int fd = testsupport::HoldWritersLock(logs);
    EXPECT_GE(fd, 0) << logs;
    return fd;
  }

  testsupport::TempDir dir;
  std::string logs = dir.slash() + "logs/";
  TPausingClock clock;
  platform::ScopedClock scoped;
  // What reached the event log (declared before the logger: an appender
  // freed with the logger may still report).
  std::vector<std::string> events;
  EventSink sink{events};
  nxLogging::TNxLogger logger;
  nxLogging::TNxLogAppenderFile* appender = nullptr;
};

}  // namespace appendertest
