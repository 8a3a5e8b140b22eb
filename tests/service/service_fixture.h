#pragma once
// A cleanup service on a temporary settings folder, with the process clock
// replaced by a fake one and the regional settings pinned, so every test sees
// the same dates whatever the machine's locale. Log messages are captured as
// they are handed to the logger.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dates/datetime.h"
#include "platform/dates/fake_clock.h"
#include "platform/dates/locale_formats.h"
#include "service/purgeway_service.h"
#include "tests/support/temp_dir.h"

namespace servicetest {

// Puts the process in another time zone for one scope.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = getenv("TZ")) fOld = old, fHadOld = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (fHadOld)
      setenv("TZ", fOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string fOld;
  bool fHadOld = false;
};

// `text` with every `from` replaced by `to`.
inline std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

struct TCaptured {
  nxLogging::TNxLoggerLevel level;
  std::string module;
  std::string message;
};

class ServiceFixture : public ::testing::Test {
 protected:
  ServiceFixture() : fClockScope(fClock), fSavedSettings(platform::FormatSettings()) {
    platform::TFormatSettings& fs = platform::FormatSettings();
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.DateSeparator = ".";
    fs.TimeSeparator = ":";
    fClock.Set(platform::EncodeDateTime(2024, 3, 5, 9, 0, 0, 0));
    settingsFolder = temp.slash() + "Purgeway/";
    data = temp.file("data");
    std::filesystem::create_directories(data);
  }
  ~ServiceFixture() override { platform::FormatSettings() = fSavedSettings; }

  // Writes settings.ini (CR LF lines) into the settings folder.
  void WriteSettings(const std::string& text) {
    std::filesystem::create_directories(settingsFolder);
    chmod(settingsFolder.c_str(), 0755);
    std::string crlf;
    for (char c : text) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    testsupport::WriteFileBytes(settingsFolder + "settings.ini", crlf);
  }

  // Creates the module and runs its start handler at the clock's time.
  Tpurgewayservice& Start() {
    service = std::make_unique<Tpurgewayservice>(settingsFolder);
    service->settingsWatch.quietMs = settingsQuietMs;
    service->Logger.setOnLog([this](platform::TPersistent*, const nxLogging::TNxLoggerMessage& m) {
      log.push_back({m.LogLevel(), m.LogModule(), m.LogMessage()});
    });
    bool started = true;
    service->Onstart(*service, started);
    return *service;
  }

  void At(int y, int mo, int d, int h, int mi, int s) {
    fClock.Set(platform::EncodeDateTime(y, mo, d, h, mi, s, 0));
  }
  // Places the clock at a POSIX time; local times then follow the time zone.
  void AtReal(time_t secs) { fClock.SetReal({secs, 0}); }
  void AtReal(const timespec& at) { fClock.SetReal(at); }

  // Messages of the given module, in order.
  std::vector<std::string> Messages(const std::string& module) const {
    std::vector<std::string> out;
    for (const TCaptured& c : log)
      if (c.module == module) out.push_back(c.message);
    return out;
  }
  std::vector<std::string> AllMessages() const {
    std::vector<std::string> out;
    for (const TCaptured& c : log) out.push_back(c.message);
    return out;
  }

  // A file of `size` bytes written at local time `lastWrite`.
  static void MakeFile(const std::string& path, int64_t size, platform::TDateTime lastWrite) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
    SetTime(path, lastWrite);
  }
  static void SetTime(const std::string& path, platform::TDateTime lastWrite) {
    timespec times[2] = {platform::TimespecFromDateTime(lastWrite),
                         platform::TimespecFromDateTime(lastWrite)};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  static bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
  }

  platform::TDateTime Now() { return fClock.Now(); }

  testsupport::TempDir temp;
  std::string settingsFolder;
  // How long the module wants a settings file to stand still. The files the
  // tests write have the real time, in the future of the fake clock: only
  // the tests of that rule set it.
  int64_t settingsQuietMs = 0;
  std::string data;  // a folder for files to clean, without trailing "/"
  std::vector<TCaptured> log;
  std::unique_ptr<Tpurgewayservice> service;  // after `log`, which its logger writes to

 private:
  platform::TFakeClock fClock;
  platform::ScopedClock fClockScope;
  platform::TFormatSettings fSavedSettings;
};

}  // namespace servicetest
