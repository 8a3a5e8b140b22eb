// The file appender when its log cannot be written for a while: a full file
// system, a lock another writer keeps, a process out of descriptors. The
// log costs one series of retries, not one per line, and says how many
// lines it lost once it can write again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "logging/nxLogging.h"
#include "support/file_plants.h"
#include "support/temp_dir.h"
#include "tests/logging/file_appender_fixture.h"

using namespace nxLogging;
namespace fs = std::filesystem;

namespace {

// A tmpfs of 64 KiB mounted at `path` (mode 0755) and filled to the last
// byte; MakeRoom frees it again.
class FullTmpfs {
 public:
  explicit FullTmpfs(const std::string& path) : fPath(path), fFiller(path + "/filler") {
    fs::create_directories(path);
    if (mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      fWhyNot = "no tmpfs mount here: " + std::string(strerror(errno));
      return;
    }
    fMounted = true;
    const int fd = open(fFiller.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
  }
  ~FullTmpfs() {
    if (fMounted) umount2(fPath.c_str(), MNT_DETACH);
  }
  FullTmpfs(const FullTmpfs&) = delete;
  FullTmpfs& operator=(const FullTmpfs&) = delete;

  bool Mounted() const { return fMounted; }
  const std::string& WhyNot() const { return fWhyNot; }
  void MakeRoom() { fs::remove(fFiller); }

 private:
  std::string fPath, fFiller, fWhyNot;
  bool fMounted = false;
};

class FailingLog : public appendertest::FileAppender {
 protected:
  // What the event log (and stderr) gets as soon as a line is given up.
  std::string Failure(const std::string& reason) {
    return "Log file cannot be written: " + logs.substr(0, logs.size() - 1) + ": " + reason +
           "; lost lines are counted";
  }

  // The log fails from the first line on. One line gets its series of ten
  // attempts, and the failure is said at once, once; the 99 lines of the
  // next second get one attempt each; a line after that second gets a series
  // again. Then `mend` lets the log be written: the next line is preceded by
  // the count of the 101 lines lost, which also reaches the event log, once.
  void ExpectOneSeriesASecond(const std::function<void()>& mend, const std::string& reason,
                              const std::string& before) {
    events.clear();
    logger.info("m", "lost");  // 14:30:05.250, given up at 05.750
    EXPECT_EQ(clock.SleepCount(), 10);
    EXPECT_EQ(events, std::vector<std::string>{Failure(reason)});
    EXPECT_EQ(appender->LostSoFarText(), "1 log lines could not be written so far: " + reason);
    for (int i = 0; i < 99; ++i) {
      clock.Advance(5);  // up to 06.245
      logger.info("m", "lost");
    }
    EXPECT_EQ(clock.SleepCount(), 10);
    clock.Advance(505);  // 06.750: a second after the line was given up
    logger.info("m", "lost");
    EXPECT_EQ(clock.SleepCount(), 20);
    EXPECT_EQ(events, std::vector<std::string>{Failure(reason)});  // once for the whole stretch
    EXPECT_EQ(appender->LostSoFarText(), "101 log lines could not be written so far: " + reason);

    mend();
    clock.Advance(1);  // 07.251
    logger.info("m", "back");
    logger.info("m", "again");
    EXPECT_EQ(clock.SleepCount(), 20);
    EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"),
              before + LostLine(101, reason, "2017.05.02 14:30:07.251") +
                  Line("m", "back", "2017.05.02 14:30:07.251") +
                  Line("m", "again", "2017.05.02 14:30:07.251"));
    EXPECT_EQ(events, (std::vector<std::string>{Failure(reason),
                                                "101 log lines could not be written: " + reason}));
    EXPECT_EQ(appender->LostSoFarText(), "");
  }
};

TEST_F(FailingLog, FullFileSystemCostsOneSeriesASecond) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  logs = dir.slash() + "full/";
  FullTmpfs full(logs);
  if (!full.Mounted()) GTEST_SKIP() << full.WhyNot();
  Init(NXLFS_NEWFILES);
  ExpectOneSeriesASecond([&] { full.MakeRoom(); }, "write: No space left on device", "");
}

// Another writer of the folder (a process of the log's own user) that
// keeps the writers' lock.
TEST_F(FailingLog, AWriterKeepingTheLockCostsOneSeriesASecond) {
  Init(NXLFS_NEWFILES);
  logger.info("m", "before");
  const int holder = HoldWritersLock();
  ASSERT_GE(holder, 0);
  ExpectOneSeriesASecond([&] { close(holder); }, "lock: Resource temporarily unavailable",
                         Line("m", "before", "2017.05.02 14:30:05.250"));
}

ssize_t DiskFull(int, const void*, size_t) {
  errno = ENOSPC;
  return -1;
}

// The failure is said once per stretch: again when the log fails anew
// after a line was written, and again after new settings.
TEST_F(FailingLog, TheFailureIsSaidOncePerFailingStretch) {
  Init(NXLFS_NEWFILES, 1);
  const std::string reason = "write: No space left on device";
  const std::string count = " log lines could not be written: " + reason;
  struct Step {
    const char* what;
    bool newSettings;
    bool full;
    std::vector<std::string> said;  // what reaches the event log in this step
  } steps[] = {
      {"written", false, false, {}},
      {"full", false, true, {Failure(reason)}},
      {"still full", false, true, {}},
      {"room again", false, false, {"2" + count}},
      {"full anew", false, true, {Failure(reason)}},
      {"new settings, still full", true, true, {"1" + count, Failure(reason)}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    events.clear();
    if (step.newSettings)
      logger.initializeFileLogging("Purgeway Service", logs, "purgeway", 1, NXLFS_NEWFILES);
    platform::SetWriteCall(step.full ? &DiskFull : nullptr);
    logger.info("m", step.what);
    platform::SetWriteCall(nullptr);
    EXPECT_EQ(events, step.said);
  }
}

// A lock held only for a moment is waited out as before: at the first line,
// and again once the second after a line that was given up has passed.
TEST_F(FailingLog, ALockHeldBrieflyIsStillWaitedOut) {
  Init(NXLFS_NEWFILES);
  fs::create_directories(logs);
  int holder = HoldWritersLock();
  clock.onPause = [&](int pauses) {
    if (pauses == 3 && holder >= 0) {
      close(holder);
      holder = -1;
    }
  };
  logger.info("m", "rescued");  // written at the fourth attempt
  EXPECT_EQ(clock.SleepCount(), 3);

  holder = HoldWritersLock();  // now for longer than the attempts last
  clock.onPause = nullptr;
  logger.info("m", "lost");  // 05.400, given up at 05.900
  EXPECT_EQ(clock.SleepCount(), 13);
  clock.Advance(1000);  // 06.900
  clock.onPause = [&](int pauses) {
    if (pauses == 15) {
      close(holder);
      holder = -1;
    }
  };
  logger.info("m", "rescued again");  // at 06.900 + 2 pauses
  EXPECT_EQ(clock.SleepCount(), 15);
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"),
            Line("m", "rescued", "2017.05.02 14:30:05.250") +
                LostLine(1, "lock: Resource temporarily unavailable", "2017.05.02 14:30:07.000") +
                Line("m", "rescued again", "2017.05.02 14:30:06.900"));
}

// New settings start afresh: the next line gets its series again, and the
// count of the lines lost before, which no line will carry now, goes to the
// event log at once.
TEST_F(FailingLog, NewSettingsStartAfresh) {
  Init(NXLFS_NEWFILES);
  fs::create_directories(logs);
  const int holder = HoldWritersLock();
  logger.info("m", "lost");
  logger.info("m", "lost");
  EXPECT_EQ(clock.SleepCount(), 10);
  events.clear();
  logger.initializeFileLogging("Purgeway Service", logs, "purgeway", 10, NXLFS_NEWFILES);
  EXPECT_EQ(events,
            std::vector<std::string>{
                "2 log lines could not be written: lock: Resource temporarily unavailable"});
  logger.info("m", "lost after the change");
  EXPECT_EQ(clock.SleepCount(), 20);
  close(holder);
  logger.info("m", "back");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"),
            LostLine(1, "lock: Resource temporarily unavailable", "2017.05.02 14:30:06.250") +
                Line("m", "back", "2017.05.02 14:30:06.250"));
}

// A count that never reaches the file is said when the appender is freed.
TEST_F(FailingLog, ACountNeverWrittenIsSaidWhenTheAppenderIsFreed) {
  fs::create_directories(logs);
  const int holder = HoldWritersLock();
  {
    TNxLogger stopping;
    stopping.initializeFileLogging("Purgeway Service", logs, "purgeway", 0, NXLFS_NEWFILES);
    stopping.info("m", "lost");
    events.clear();
  }
  close(holder);
  EXPECT_EQ(events,
            std::vector<std::string>{
                "1 log lines could not be written: lock: Resource temporarily unavailable"});
}

// The process's descriptors used up but `left`, under a lowered soft limit,
// until given back.
class UsedUpDescriptors {
 public:
  explicit UsedUpDescriptors(int left) {
    getrlimit(RLIMIT_NOFILE, &fSaved);
    rlimit low = fSaved;
    low.rlim_cur = std::min<rlim_t>(fSaved.rlim_cur, 256);
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fFds.push_back(fd);
    for (int i = 0; i < left && !fFds.empty(); ++i) {
      close(fFds.back());
      fFds.pop_back();
    }
  }
  ~UsedUpDescriptors() { GiveBack(); }
  UsedUpDescriptors(const UsedUpDescriptors&) = delete;
  UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;

  void GiveBack() {
    for (int fd : fFds) close(fd);
    fFds.clear();
    setrlimit(RLIMIT_NOFILE, &fSaved);
  }

 private:
  rlimit fSaved{};
  std::vector<int> fFds;
};

// The folder is looked up again once a second, one descriptor per folder on
// its path. A process short of descriptors at that moment (a deep cleanup
// walk under LimitNOFILE) goes on writing through the folder it holds: with
// one descriptor left the line goes out at once; with none, at the attempt
// after the descriptors are back; and the lines after it are not dropped.
TEST_F(FailingLog, ShortOfDescriptorsTheHeldFolderIsWrittenThrough) {
  for (int left : {1, 0}) {
    SCOPED_TRACE("descriptors left: " + std::to_string(left));
    Init(NXLFS_SINGLEFILE);
    fs::remove_all(logs);
    logger.info("m", "one");
    const int pausesBefore = clock.SleepCount();
    {
      UsedUpDescriptors usedUp(left);
      clock.onPause = [&](int) { usedUp.GiveBack(); };
      clock.Advance(1000);  // the folder is due to be looked up again
      logger.info("m", "two");
    }
    clock.onPause = nullptr;
    logger.info("m", "three");
    EXPECT_EQ(clock.SleepCount() - pausesBefore, left == 0 ? 1 : 0);
    const std::string text = Read("purgeway_all.nxlog");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_NE(text.find("|info.m|two|"), std::string::npos) << text;
    EXPECT_NE(text.find("|info.m|three|"), std::string::npos) << text;
    EXPECT_EQ(events, std::vector<std::string>{});
    clock.Set(appendertest::At(2017, 5, 2, 14, 30, 5, 250));
  }
}

}  // namespace
