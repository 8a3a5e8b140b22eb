// The file appender: file names per strategy, line bytes, the log folder's
// rules and re-creation, retries through the process clock, and the day
// change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "logging/nxLogging.h"
#include "platform/dates/date_time_format.h"
#include "platform/dates/fake_clock.h"
#include "platform/files/file_append.h"
#include "platform/service/event_log.h"
#include "platform/service/system_info.h"
#include "support/file_plants.h"
#include "support/temp_dir.h"
#include "tests/logging/file_appender_fixture.h"

using namespace nxLogging;
namespace fs = std::filesystem;

namespace {

using appendertest::At;
using appendertest::FileAppender;
using appendertest::kUser;

TEST_F(FileAppender, DailyFileGetsUtf8LinesWithCrLfAndNoByteOrderMark) {
  Init(NXLFS_NEWFILES);
  logger.info("Runtoday", "Run Complete. Reverting to schedule");
  clock.Advance(1);
  logger.info("Runtoday",
              "Stra\xC3\x9F"
              "e \xE2\x82\xAC");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"),
            Line("Runtoday", "Run Complete. Reverting to schedule", "2017.05.02 14:30:05.250") +
                Line("Runtoday",
                     "Stra\xC3\x9F"
                     "e \xE2\x82\xAC",
                     "2017.05.02 14:30:05.251"));
  EXPECT_EQ(clock.SleepCount(), 0);
}

TEST_F(FileAppender, FileNamesPerStrategy) {
  struct Case {
    int strategy;
    const char* file;
  } cases[] = {
      {NXLFS_SINGLEFILE, "purgeway_all.nxlog"},
      {NXLFS_NEWFILES, "purgeway_2017.05.02.nxlog"},
      {NXLFS_RENAME, "purgeway_current.nxlog"},
      {7, "purgeway_2017.05.02.nxlog"},  // unknown strategies write daily files
  };
  Init(NXLFS_NEWFILES);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove_all(logs);
    appender->setStrategy(static_cast<TNxLogAppenderFileStrategy>(c.strategy));
    logger.info("m", "x");
    EXPECT_EQ(Read(c.file), Line("m", "x", "2017.05.02 14:30:05.250"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(logs))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{platform::kWritersLockName, c.file}));
  }
}

TEST_F(FileAppender, SingleFileKeepsEveryDay) {
  Init(NXLFS_SINGLEFILE);
  logger.info("m", "one");
  clock.Set(At(2017, 5, 3, 8, 0, 0, 0));
  logger.info("m", "two");
  EXPECT_EQ(Read("purgeway_all.nxlog"), Line("m", "one", "2017.05.02 14:30:05.250") +
                                            Line("m", "two", "2017.05.03 08:00:00.000"));
}

TEST_F(FileAppender, LineStampedBeforeMidnightGoesToTheDayOfTheWrite) {
  Init(NXLFS_NEWFILES);
  clock.Set(At(2017, 5, 2, 23, 59, 59, 990));
  {
    TNxLoggerMessage late("Purgeway Service", "1", "u", NXLL_INFO, "m", "late", "none", "", "7",
                          nullptr);
    clock.Advance(20);  // the write happens after midnight
    logger.log(late);
  }
  EXPECT_FALSE(fs::exists(logs + "purgeway_2017.05.02.nxlog"));
  EXPECT_EQ(Read("purgeway_2017.05.03.nxlog"),
            "Purgeway Service|2017.05.02 23:59:59.990|info.m|late|1|u|none||7\r\n");
}

TEST_F(FileAppender, RetryThatLandsAfterMidnightWritesTheNextDaysFile) {
  Init(NXLFS_NEWFILES);
  clock.Set(At(2017, 5, 2, 23, 59, 59, 990));
  fs::create_directories(logs);
  int holder = HoldWritersLock();  // another writer is in the middle of a line
  clock.onPause = [&](int) {
    close(holder);
    holder = -1;
  };
  logger.info("m", "late");
  clock.onPause = nullptr;
  EXPECT_EQ(holder, -1);
  EXPECT_EQ(clock.SleepCount(), 1);  // one failed attempt, one pause of 50 ms
  EXPECT_EQ(Read("purgeway_2017.05.03.nxlog"), Line("m", "late", "2017.05.02 23:59:59.990"));
}

TEST_F(FileAppender, DeletedLogDirectoryIsCreatedAgain) {
  logs = dir.slash() + "deep/er/logs/";
  Init(NXLFS_NEWFILES);
  logger.info("m", "one");
  fs::remove_all(dir.slash() + "deep");
  logger.info("m", "two");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "two", "2017.05.02 14:30:05.250"));
  EXPECT_EQ(clock.SleepCount(), 0);  // made again within the first attempt, no retry
}

TEST_F(FileAppender, BusyFileLosesTheMessageAfterItsAttempts) {
  struct Case {
    int retries;
    int sleeps;
  } cases[] = {{10, 10}, {2, 2}, {0, 0}, {-3, 0}};
  Init(NXLFS_NEWFILES);
  for (const auto& c : cases) {
    SCOPED_TRACE("retries " + std::to_string(c.retries));
    logger.initializeFileLogging("Purgeway Service", logs, "purgeway", c.retries, NXLFS_NEWFILES);
    clock.Set(At(2017, 5, 2, 14, 30, 5, 250));
    const int sleepsBefore = clock.SleepCount();
    fs::remove_all(logs);
    fs::create_directories(logs);
    const int holder = HoldWritersLock();

    EXPECT_NO_THROW(logger.info("m", "lost"));
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, c.sleeps);
    EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), "");

    close(holder);
    clock.Set(At(2017, 5, 2, 14, 30, 5, 250));
    logger.info("m", "next");  // the appender starts afresh, the loss said first
    EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"),
              LostLine(1, "lock: Resource temporarily unavailable", "2017.05.02 14:30:05.250") +
                  Line("m", "next", "2017.05.02 14:30:05.250"));
  }
}

TEST_F(FileAppender, FileLockedByAnotherWriterCountsAsFailedAttempt) {
  Init(NXLFS_SINGLEFILE, 3);
  logger.info("m", "one");
  const int fd = HoldWritersLock();
  logger.info("m", "lost");
  EXPECT_EQ(clock.SleepCount(), 3);
  close(fd);
  logger.info("m", "three");
  EXPECT_EQ(Read("purgeway_all.nxlog"),
            Line("m", "one", "2017.05.02 14:30:05.250") +
                LostLine(1, "lock: Resource temporarily unavailable", "2017.05.02 14:30:05.400") +
                Line("m", "three", "2017.05.02 14:30:05.400"));
}

// A name planted in the log folder (only its owner can, the folder being
// nobody else's to write): refused at once, without the pauses of a retry,
// and reported once; the next line that is written clears the report.
TEST_F(FileAppender, PlantedNameIsGivenUpAtOnceAndReportedOnce) {
  Init(NXLFS_NEWFILES, 10);
  fs::create_directories(logs);
  const std::string today = logs + "purgeway_2017.05.02.nxlog";
  const std::string target = dir.file("root-only");
  struct Case {
    const char* what;
    std::function<bool()> plant;
    const char* reason;
  } cases[] = {
      {"link", [&] { return symlink(target.c_str(), today.c_str()) == 0; }, "a symbolic link"},
      {"hard link", [&] { return link(target.c_str(), today.c_str()) == 0; }, "2 links"},
      {"fifo", [&] { return mkfifo(today.c_str(), 0600) == 0; }, "not a regular file"},
      {"folder", [&] { return mkdir(today.c_str(), 0700) == 0; }, "not a regular file"},
      {"socket", [&] { return testsupport::BindSocket(today); }, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFileBytes(target, "secret\n");
    ASSERT_TRUE(c.plant());
    events.clear();
    const int sleepsBefore = clock.SleepCount();
    logger.info("m", "redirected?");
    logger.info("m", "again?");
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, 0);
    EXPECT_EQ(events,
              std::vector<std::string>{"Log file refused: " + today + " (" + c.reason + ")"});
    EXPECT_EQ(testsupport::ReadFileBytes(target), "secret\n");
    fs::remove(today);
    logger.info("m", "after");
    EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "after", "2017.05.02 14:30:05.250"));
    fs::remove(today);
  }
}

// A log file that the system will never let this process open for writing
// (its folder on a read-only file system, as ProtectSystem makes /etc and
// /usr; a name longer than a file system takes): each attempt finds the
// same, so the line is given up at once and the file reported once, not
// every line held up by ten pauses and dropped without a word.
TEST_F(FileAppender, FileTheSystemWillNotOpenIsGivenUpAtOnceAndReportedOnce) {
  struct Case {
    const char* what;
    std::string base;  // the file name's base
    bool readOnly;     // the log folder is a read-only mount
    const char* reason;
  } cases[] = {
      {"read-only file system", "purgeway", true, "open: Read-only file system"},
      {"name too long", std::string(300, 'n'), false, "open: File name too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logs = dir.slash() + (c.readOnly ? "ro/" : "long/");
    fs::create_directories(logs);
    if (c.readOnly && mount("tmpfs", logs.c_str(), "tmpfs", MS_RDONLY, "mode=0755") != 0) {
      std::cerr << "no read-only mount (" << errno << "): case skipped\n";
      continue;
    }
    logger.initializeFileLogging("Purgeway Service", logs, c.base, 10, NXLFS_NEWFILES);
    events.clear();
    const int sleepsBefore = clock.SleepCount();
    for (int i = 0; i < 3; ++i) logger.info("m", "not written");
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, 0);
    EXPECT_EQ(events, std::vector<std::string>{"Log file refused: " + logs + c.base +
                                               "_2017.05.02.nxlog (" + c.reason + ")"});
    if (c.readOnly) umount2(logs.c_str(), MNT_DETACH);
  }
}

// The log folder, or a folder above it, that another user can change: no
// file logging at all, one report naming the folder and why, again only
// when the reason changes, and no pause for retries.
TEST_F(FileAppender, RefusedLogFolderMeansNoFileLoggingAndOneReport) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string user = dir.file("user");
  const std::string rootOnly = dir.file("root-only");
  ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  logs = user + "/logs/";
  Init(NXLFS_NEWFILES, 10);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string report;  // "": none
  } steps[] = {
      {"the user's folder above, with a link to a root-only folder",
       [&] {
         ASSERT_EQ(chown(user.c_str(), kUser, kUser), 0);
         fs::create_directory_symlink(rootOnly, user + "/logs");
       },
       "Log folder refused: " + user + "/logs (" + user + " is owned by uid 1000)"},
      {"unchanged a second later", [] {}, ""},
      {"the folder above is root's again, the log folder writable by others",
       [&] {
         ASSERT_EQ(chown(user.c_str(), 0, 0), 0);
         fs::remove(user + "/logs");
         ASSERT_EQ(mkdir((user + "/logs").c_str(), 0777), 0);
         ASSERT_EQ(chmod((user + "/logs").c_str(), 0777), 0);
       },
       "Log folder refused: " + user + "/logs (writable by group or others)"},
      {"still writable a second later", [] {}, ""},
      {"the log folder is the user's", [&] { ASSERT_EQ(chown(logs.c_str(), kUser, kUser), 0); },
       "Log folder refused: " + user + "/logs (owned by uid 1000)"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    events.clear();
    clock.Advance(1000);
    for (int i = 0; i < 3; ++i) logger.info("m", "not written");
    EXPECT_EQ(clock.SleepCount(), 0);
    EXPECT_EQ(events,
              s.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.report});
    EXPECT_TRUE(fs::is_empty(rootOnly));
    EXPECT_TRUE(fs::is_empty(user + "/logs"));
  }
  // Mended (chown root, chmod go-w): written within a second.
  ASSERT_EQ(chown(logs.c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(logs.c_str(), 0755), 0);
  logger.info("m", "still refused for this second");
  clock.Advance(1000);
  logger.info("m", "written");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "written", "2017.05.02 14:30:11.250"));
}

// The folder is not walked for every line; an operator who renames or
// removes it, or a new setting, is followed within a second at most.
TEST_F(FileAppender, FolderRenamedRemovedOrReconfiguredIsFollowedWithinASecond) {
  Init(NXLFS_SINGLEFILE);
  logger.info("m", "one");
  const std::string moved = dir.file("moved");
  fs::rename(dir.file("logs"), moved);
  logger.info("m", "two");  // the same instant: still the folder resolved before
  clock.Advance(999);
  logger.info("m", "three");
  clock.Advance(1);
  logger.info("m", "four");  // a second after it was resolved: the path again
  EXPECT_EQ(testsupport::ReadFileBytes(moved + "/purgeway_all.nxlog"),
            Line("m", "one", "2017.05.02 14:30:05.250") +
                Line("m", "two", "2017.05.02 14:30:05.250") +
                Line("m", "three", "2017.05.02 14:30:06.249"));
  EXPECT_EQ(Read("purgeway_all.nxlog"), Line("m", "four", "2017.05.02 14:30:06.250"));

  fs::remove_all(logs);  // removed: made again by the next line, at once
  logger.info("m", "five");
  EXPECT_EQ(Read("purgeway_all.nxlog"), Line("m", "five", "2017.05.02 14:30:06.250"));

  const std::string other = dir.slash() + "other/";
  logger.initializeFileLogging("Purgeway Service", other, "purgeway", 10, NXLFS_SINGLEFILE);
  logger.info("m", "six");
  EXPECT_EQ(testsupport::ReadFileBytes(other + "purgeway_all.nxlog"),
            Line("m", "six", "2017.05.02 14:30:06.250"));
  EXPECT_EQ(clock.SleepCount(), 0);
}

// A new file is the owner's alone; and a reader who opened an older one
// while others could (0644) holds any lock on it: no line waits, none is
// lost.
TEST_F(FileAppender, NewFileIsOwnerOnlyAndAReadersLockCostsNoLine) {
  Init(NXLFS_NEWFILES, 3);
  logger.info("m", "one");
  const std::string file = logs + "purgeway_2017.05.02.nxlog";
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const testsupport::TReaderLock kind :
       {testsupport::TReaderLock::FlockShared, testsupport::TReaderLock::FlockExclusive,
        testsupport::TReaderLock::PosixRead, testsupport::TReaderLock::OfdRead}) {
    SCOPED_TRACE(testsupport::ReaderLockName(kind));
    const std::string before = Read("purgeway_2017.05.02.nxlog");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    events.clear();
    {
      testsupport::TLockingReader reader(file, {kind});
      ASSERT_TRUE(reader.Holding());
      logger.info("m", "two");
      logger.info("m", "three");
    }
    EXPECT_EQ(clock.SleepCount(), 0);
    EXPECT_EQ(events, std::vector<std::string>{});
    EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), before +
                                                     Line("m", "two", "2017.05.02 14:30:05.250") +
                                                     Line("m", "three", "2017.05.02 14:30:05.250"));
  }
}

// The writers' lock file is refused like a log file: at once, no pause,
// one report naming it; the next line written clears the report.
TEST_F(FileAppender, PlantedLockFileIsGivenUpAtOnceAndReportedOnce) {
  Init(NXLFS_NEWFILES, 10);
  logger.info("m", "one");
  const std::string lockFile = logs + platform::kWritersLockName;
  const std::string target = dir.file("root-only");
  testsupport::WriteFileBytes(target, "secret\n");
  ASSERT_EQ(unlink(lockFile.c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), lockFile.c_str()), 0);
  events.clear();
  logger.info("m", "not written");
  logger.info("m", "not written");
  EXPECT_EQ(clock.SleepCount(), 0);
  EXPECT_EQ(events,
            std::vector<std::string>{"Lock file refused: " + lockFile + " (a symbolic link)"});
  EXPECT_EQ(testsupport::ReadFileBytes(target), "secret\n");
  ASSERT_EQ(unlink(lockFile.c_str()), 0);
  logger.info("m", "two");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "one", "2017.05.02 14:30:05.250") +
                                                   Line("m", "two", "2017.05.02 14:30:05.250"));
}

ssize_t DiskFull(int, const void*, size_t count) {
  errno = ENOSPC;
  return count > 20 ? -1 : 0;  // never a whole line
}
ssize_t HalfThenDiskFull(int fd, const void* buf, size_t count) {
  static bool half = true;
  half = !half;
  if (half) return DiskFull(fd, buf, count);
  return write(fd, buf, count / 2);
}

// A full disk: each attempt fails and leaves no bytes; once there is room
// again the next line starts on a line of its own. (The second line, in the
// second after the first was given up, gets one attempt.)
TEST_F(FileAppender, FullDiskLeavesNoFragmentForTheNextLine) {
  Init(NXLFS_NEWFILES, 2);
  logger.info("m", "one");
  struct Case {
    platform::TWriteCall call;
    int sleeps;
  } cases[] = {{&DiskFull, 2}, {&HalfThenDiskFull, 0}};
  for (const auto& c : cases) {
    const int sleepsBefore = clock.SleepCount();
    platform::SetWriteCall(c.call);
    logger.info("m", "lost");
    platform::SetWriteCall(nullptr);
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, c.sleeps);
  }
  logger.info("m", "two");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"),
            Line("m", "one", "2017.05.02 14:30:05.250") +
                LostLine(2, "write: No space left on device", "2017.05.02 14:30:05.350") +
                Line("m", "two", "2017.05.02 14:30:05.350"));
}

// A writer killed in mid-line left a fragment: it is cut off, not glued to.
TEST_F(FileAppender, FragmentOfAKilledWriterIsCutOff) {
  Init(NXLFS_NEWFILES);
  logger.info("m", "one");
  const std::string file = logs + "purgeway_2017.05.02.nxlog";
  testsupport::WriteFileBytes(file, Read("purgeway_2017.05.02.nxlog") + "Purgeway Service|2017.05");
  logger.info("m", "two");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "one", "2017.05.02 14:30:05.250") +
                                                   Line("m", "two", "2017.05.02 14:30:05.250"));
}

TEST_F(FileAppender, RenameAtTheDayChangeStartsANewCurrentFile) {
  Init(NXLFS_RENAME);
  logger.info("m", "day one");
  clock.Set(At(2017, 5, 3, 0, 0, 1, 0));
  logger.info("m", "day two");
  logger.info("m", "day two again");
  EXPECT_EQ(Read("purgeway_from_2017.05.03.nxlog"),
            Line("m", "day one", "2017.05.02 14:30:05.250"));
  EXPECT_EQ(Read("purgeway_current.nxlog"),
            Line("m", "day two", "2017.05.03 00:00:01.000") +
                Line("m", "day two again", "2017.05.03 00:00:01.000"));
}

TEST_F(FileAppender, FailedRenameKeepsWritingTheCurrentFileUntilTheNextDay) {
  Init(NXLFS_RENAME);
  logger.info("m", "day one");
  testsupport::WriteFileBytes(logs + "purgeway_from_2017.05.03.nxlog", "older\r\n");
  clock.Set(At(2017, 5, 3, 9, 0, 0, 0));
  logger.info("m", "day two");
  EXPECT_EQ(clock.SleepCount(), 1);  // the failed rename was one attempt
  EXPECT_EQ(Read("purgeway_from_2017.05.03.nxlog"), "older\r\n");  // never replaced
  EXPECT_EQ(Read("purgeway_current.nxlog"), Line("m", "day one", "2017.05.02 14:30:05.250") +
                                                Line("m", "day two", "2017.05.03 09:00:00.000"));

  clock.Set(At(2017, 5, 4, 9, 0, 0, 0));
  logger.info("m", "day three");
  EXPECT_EQ(Read("purgeway_from_2017.05.04.nxlog"),
            Line("m", "day one", "2017.05.02 14:30:05.250") +
                Line("m", "day two", "2017.05.03 09:00:00.000"));
  EXPECT_EQ(Read("purgeway_current.nxlog"), Line("m", "day three", "2017.05.04 09:00:00.000"));
}

TEST_F(FileAppender, IsNextDayOncePerNewDayAndNotWhenTheClockGoesBack) {
  Init(NXLFS_RENAME);
  struct Step {
    platform::TDateTime now;
    bool next;
  } steps[] = {
      {At(2017, 5, 2, 23, 59, 59, 999), false}, {At(2017, 5, 3, 0, 0, 0, 0), true},
      {At(2017, 5, 3, 12, 0, 0, 0), false},     {At(2017, 5, 1, 12, 0, 0, 0), false},
      {At(2017, 5, 3, 23, 0, 0, 0), false},     {At(2017, 5, 5, 1, 0, 0, 0), true},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(platform::FormatDateTime("", s.now, LoggerFormatSettings()));
    clock.Set(s.now);
    EXPECT_EQ(appender->isNextDay(), s.next);
  }
}

TEST_F(FileAppender, DirectoryWithoutTrailingSlashPrefixesTheFileName) {
  logger.initializeFileLogging("Purgeway Service", dir.slash() + "logs", "purgeway", 0,
                               NXLFS_NEWFILES);
  logger.info("m", "x");
  EXPECT_TRUE(fs::is_directory(dir.slash() + "logs"));
  EXPECT_TRUE(fs::exists(dir.slash() + "logspurgeway_2017.05.02.nxlog"));
}

TEST(FileAppenderDefaults, ExecutableFolderAndNameDailyFilesTenRetries) {
  TNxLogAppenderFile appender(nullptr);
  EXPECT_EQ(appender.Directory(), platform::GetModuleDirectory());
  EXPECT_EQ(appender.FilenameBase(), "test_logging");
  EXPECT_EQ(appender.RetryCount(), 10);
  EXPECT_EQ(appender.Strategy(), NXLFS_NEWFILES);
}

}  // namespace
