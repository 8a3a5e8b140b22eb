// The settings file is used only whole: a read that saw the file change, or
// that found it changed less than a second ago, leaves the settings in use
// as they were, and nothing runs before a read was used. On the fake clock
// against real files, and on the real program with a file written in two
// steps around a tick.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "service/settings_watch.h"
#include "tests/service/service_fixture.h"
#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/stderr_capture.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

timespec Plus(timespec at, int64_t ms) {
  const int64_t ns = static_cast<int64_t>(at.tv_sec) * 1000000000 + at.tv_nsec + ms * 1000000;
  return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
}

// A read that saw any mark of a change between its start and its end is not
// used, however long the file stood before.
TEST(SettingsWatch, AReadThatSawAChangeIsNotUsed) {
  const timespec now{1700000000, 0};
  const platform::TFileVersion before{1, 2, 10, Plus(now, -3600000), Plus(now, -3600000)};
  const struct {
    const char* change;
    void (*apply)(platform::TFileVersion&);
    bool used;
  } cases[] = {
      {"none", [](platform::TFileVersion&) {}, true},
      {"size", [](platform::TFileVersion& v) { v.size = 5; }, false},
      {"modification time", [](platform::TFileVersion& v) { v.mtime.tv_nsec += 1; }, false},
      {"change time", [](platform::TFileVersion& v) { v.ctime.tv_nsec += 1; }, false},
      {"inode", [](platform::TFileVersion& v) { v.ino = 3; }, false},
      {"device", [](platform::TFileVersion& v) { v.dev = 4; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    platform::TFileVersion after = before;
    c.apply(after);
    TSettingsWatch watch;
    EXPECT_EQ(watch.Use(before, after, now), c.used);
  }
}

// One look at the settings file: the module's start for the first, a tick
// for the others.
struct TLook {
  const char* ext;        // the extension written before the look; "": the file as
                          // it is; "-": the file removed
  int64_t atMs;           // the clock, from the change time of the last write
  const char* used;       // the extension in use after the look ("": none)
  const char* said;       // the start line and the settings file's lines, one a line
  bool oldMtime = false;  // the writer set the modification time two days back
};

struct TWholeCase {
  const char* name;
  std::vector<TLook> looks;
};

const char* kStarted = "Purgeway Service Started";
const char* kMissing = "Purgeway Service Started\nSettings file not found: {file}";
const char* kChanging =
    "Settings file keeps changing; it is used once it stands still for a second: {file}";

class SettingsWholeTest : public ServiceFixture {
 protected:
  SettingsWholeTest() { settingsQuietMs = TSettingsWatch::kQuietMs; }

  // Settings with nothing due (the start date far ahead), told apart by the
  // one file extension `ext`.
  void WriteVersion(const std::string& ext, bool oldMtime) {
    WriteSettings("[schedule]\nDaily=1\nDate=01.01.2099\nTime=10:30\n\n[Directories]\n" + data +
                  "=0\n\n[Fileextensions]\n1=" + ext + "\n");
    if (!oldMtime) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
  }
  std::string File() const { return settingsFolder + "settings.ini"; }
  // The change time of the settings file, or the real time without one.
  timespec ChangeTime() const {
    struct stat st {};
    if (stat(File().c_str(), &st) == 0) return st.st_ctim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
  }
  // The start line and the lines about the settings file, from `from` on.
  std::string Said(size_t from) const {
    std::string out;
    for (size_t i = from; i < log.size(); ++i) {
      const std::string& m = log[i].message;
      if (m.rfind("Purgeway Service", 0) == 0 || m.rfind("Settings file", 0) == 0)
        out += (out.empty() ? "" : "\n") + m;
    }
    return out;
  }
};

TEST_F(SettingsWholeTest, AFileIsUsedOnceItHasStoodStillForASecond) {
  const TWholeCase cases[] = {
      {"a file that has stood a second is used at start", {{"log", 1000, "log", kStarted}}},
      {"changed less than a second ago: nothing at start, used by the tick a second on",
       {{"log", 999, "", ""}, {"", 1000, "log", kStarted}}},
      {"a change waits its second; until then the settings in use stay",
       {{"log", 1000, "log", kStarted}, {"lo", 500, "log", ""}, {"", 1000, "lo", ""}}},
      {"a modification time set back does not hide a change",
       {{"log", 1000, "log", kStarted}, {"lo", 500, "log", "", true}, {"", 1000, "lo", ""}}},
      {"times in the future (the clock set back): used by the look a second after the first",
       {{"log", -3600000, "", ""}, {"", -3599500, "", ""}, {"", -3599000, "log", kStarted}}},
      {"the clock set back between two looks: a second more from there",
       {{"log", 500, "", ""}, {"", -3600000, "", ""}, {"", -3599000, "log", kStarted}}},
      {"a missing file counts at once; one that comes waits its second",
       {{"-", 0, "", kMissing}, {"log", 200, "", ""}, {"", 1000, "log", ""}}},
      {"a file that keeps changing for a minute is said once, and used once it stands still",
       {{"e0", 1000, "e0", kStarted},
        {"e1", -3600000, "e0", ""},
        {"e2", -3590000, "e0", ""},
        {"e3", -3580000, "e0", ""},
        {"e4", -3570000, "e0", ""},
        {"e5", -3560000, "e0", ""},
        {"e6", -3550000, "e0", ""},
        {"e7", -3540000, "e0", kChanging},
        {"e8", -3530000, "e0", ""},
        {"", -3529000, "e8", ""}}},
  };
  for (const TWholeCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(settingsFolder);
    log.clear();
    testsupport::TStderrCapture capture(temp.file("stderr"));
    timespec base{};
    for (size_t i = 0; i < c.looks.size(); ++i) {
      const TLook& look = c.looks[i];
      SCOPED_TRACE("look " + std::to_string(i + 1));
      if (std::string(look.ext) == "-") {
        fs::remove(File());
      } else if (*look.ext) {
        ASSERT_NO_FATAL_FAILURE(WriteVersion(look.ext, look.oldMtime));
      }
      if (*look.ext) base = ChangeTime();
      AtReal(Plus(base, look.atMs));
      const size_t from = log.size();
      const size_t errFrom = capture.Peek().size();
      if (i == 0)
        Start();
      else
        service->timerfire(service->purgewayrun);
      EXPECT_EQ(service->extensionlist->Count() ? service->extensionlist->ValueFromIndex(0) : "",
                look.used);
      const std::string said = ReplaceAll(look.said, "{file}", File());
      EXPECT_EQ(Said(from), said);
      // Stderr has the settings file's lines and nothing else: before a read
      // is used, nothing runs.
      std::string err;
      for (size_t at = said.find("Settings file"); at != std::string::npos;
           at = said.find("Settings file", at + 1)) {
        const std::string line = said.substr(at, said.find('\n', at) - at);
        err += platform::ProgramFileName() +
               (line == ReplaceAll(kChanging, "{file}", File()) ? ": warning: " : ": ") + line +
               "\n";
      }
      EXPECT_EQ(capture.Peek().substr(errFrom), err);
    }
    service.reset();
  }
}

// A tick that refused the file empties the lists; the next one, finding the
// mended file changed a moment ago, runs nothing on them, and says nothing
// of settings that are not missing.
TEST_F(SettingsWholeTest, AfterARefusedFileNothingRunsUntilTheMendedOneIsUsed) {
  ASSERT_NO_FATAL_FAILURE(WriteVersion("log", false));
  AtReal(Plus(ChangeTime(), 1000));
  testsupport::TStderrCapture capture(temp.file("stderr"));
  Tpurgewayservice& svc = Start();
  ASSERT_EQ(chmod(File().c_str(), 0666), 0);
  EXPECT_THROW(svc.timerfire(svc.purgewayrun), platform::EFOpenError);
  ASSERT_EQ(chmod(File().c_str(), 0644), 0);
  AtReal(Plus(ChangeTime(), 500));
  const size_t errFrom = capture.Peek().size();
  svc.timerfire(svc.purgewayrun);
  EXPECT_EQ(capture.Peek().substr(errFrom), "");
  EXPECT_EQ(svc.extensionlist->Count(), 0);
  AtReal(Plus(ChangeTime(), 1000));
  svc.timerfire(svc.purgewayrun);
  EXPECT_EQ(capture.Peek().substr(errFrom), "");
  EXPECT_EQ(svc.extensionlist->Values("1"), "log");
}

// The real program with a settings file that a writer completes in place:
// the first half would delete "a.lo" with "2=lo", the whole file asks for
// "2=log". The start and the first tick read the first half; a.lo stays.
TEST(SettingsWholeProgram, AFileWrittenInTwoStepsAroundATickIsUsedOnlyWhole) {
  testsupport::TempDir temp, out;
  const std::string data = temp.file("data");
  fs::create_directories(data);
  for (const char* name : {"a.lo", "a.log"}) {
    testsupport::WriteFileBytes(data + "/" + name, "old");
    fs::last_write_time(data + "/" + name,
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  }
  const std::string whole = "[schedule]\r\nDaily=1\r\nDate=\r\nTime=" + FarTime() +
                            "\r\ninitial=1\r\ndaysold=10\r\n\r\n[Directories]\r\n" + data +
                            "=0\r\n\r\n[Fileextensions]\r\n1=xx\r\n2=log\r\n";
  const std::string rest = "g\r\n";
  const std::string folder = MakeSettingsFolder(temp, whole.substr(0, whole.size() - rest.size()));
  const std::string file = folder + "/settings.ini";
  const std::string logs = folder + "/logs";
  TSettingsReads reads(file);
  int logWatch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(logWatch, 0);
  inotify_add_watch(logWatch, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
  TServiceProcess service(temp.path(), out.path());
  ASSERT_TRUE(service.spawned);
  // The start's read; then the file is touched, so that the first half
  // never stands still for a second.
  ASSERT_TRUE(reads.Next());
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), nullptr, 0), 0);
  // The first tick's read; then the writer completes the file.
  ASSERT_TRUE(reads.Next());
  const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(fd);
  const bool ran = testsupport::WaitForLog(logWatch, logs, "|Run Complete. Reverting to schedule|");
  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  close(logWatch);
  EXPECT_TRUE(ran) << testsupport::AllLogs(logs);
  EXPECT_TRUE(fs::exists(data + "/a.lo"));
  EXPECT_FALSE(fs::exists(data + "/a.log"));
  EXPECT_EQ(service.Err(), "");
}

}  // namespace
}  // namespace servicetest
