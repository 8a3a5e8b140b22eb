// The file appender: file names per strategy, line bytes, directory
// re-creation, retries through the process clock, and the day change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "logging/nxLogging.h"
#include "platform/date_time_format.h"
#include "platform/fake_clock.h"
#include "platform/file_append.h"
#include "platform/system_info.h"
#include "support/temp_dir.h"

using namespace nxLogging;
namespace fs = std::filesystem;

namespace {

platform::TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

class FileAppender : public ::testing::Test {
 protected:
  FileAppender() : clock(At(2017, 5, 2, 14, 30, 5, 250)), scoped(clock) {}

  // A logger writing into <temp>/logs/ with the service's settings.
  void Init(TNxLogAppenderFileStrategy strategy, int retries = 10) {
    logger.initializeFileLogging("Purgeway Service", logs, "purgeway", retries, strategy);
    appender = dynamic_cast<TNxLogAppenderFile*>(logger.Appenders(0));
    ASSERT_NE(appender, nullptr);
  }
  std::string Read(const std::string& name) { return testsupport::ReadFileBytes(logs + name); }
  std::string Line(const std::string& module, const std::string& text, const std::string& stamp) {
    return "Purgeway Service|" + stamp + "|info." + module + "|" + text + "|" +
           logger.InstanceID() + "|" + logger.UserIdent() + "|none||" + CurrentThreadIdText() +
           "\r\n";
  }

  testsupport::TempDir dir;
  std::string logs = dir.slash() + "logs/";
  platform::TFakeClock clock;
  platform::ScopedClock scoped;
  TNxLogger logger;
  TNxLogAppenderFile* appender = nullptr;
};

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
    EXPECT_EQ(std::distance(fs::directory_iterator(logs), fs::directory_iterator()), 1);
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
  fs::create_directories(logs + "purgeway_2017.05.02.nxlog");  // today's file cannot be opened
  clock.Set(At(2017, 5, 2, 23, 59, 59, 990));
  logger.info("m", "late");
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

TEST_F(FileAppender, UnwritableFileLosesTheMessageAfterItsAttempts) {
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
    const std::string file = logs + "purgeway_2017.05.02.nxlog";
    fs::remove_all(logs);
    fs::create_directories(file);  // a directory where the file should be

    EXPECT_NO_THROW(logger.info("m", "lost"));
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, c.sleeps);
    EXPECT_TRUE(fs::is_directory(file));

    fs::remove(file);
    clock.Set(At(2017, 5, 2, 14, 30, 5, 250));
    logger.info("m", "next");  // the appender starts afresh
    EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "next", "2017.05.02 14:30:05.250"));
  }
}

TEST_F(FileAppender, FileLockedByAnotherWriterCountsAsFailedAttempt) {
  Init(NXLFS_SINGLEFILE, 3);
  logger.info("m", "one");
  const std::string file = logs + "purgeway_all.nxlog";
  int fd = open(file.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);  // the lock the appender takes
  logger.info("m", "lost");
  EXPECT_EQ(clock.SleepCount(), 3);
  close(fd);
  logger.info("m", "three");
  EXPECT_EQ(Read("purgeway_all.nxlog"), Line("m", "one", "2017.05.02 14:30:05.250") +
                                            Line("m", "three", "2017.05.02 14:30:05.400"));
}

// A user who can write the log folder plants today's name; the line is
// refused like a file that cannot be opened, and nothing else is written.
TEST_F(FileAppender, PlantedNameIsRefusedAndCountsAsFailedAttempt) {
  Init(NXLFS_NEWFILES, 2);
  fs::create_directories(logs);
  ASSERT_EQ(chmod(logs.c_str(), 01777), 0);  // others may write the folder: it stays usable
  const std::string today = logs + "purgeway_2017.05.02.nxlog";
  const std::string target = dir.file("root-only");
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"link", [&] { ASSERT_EQ(symlink(target.c_str(), today.c_str()), 0); }},
      {"hard link", [&] { ASSERT_EQ(link(target.c_str(), today.c_str()), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFileBytes(target, "secret\n");
    c.plant();
    const int sleepsBefore = clock.SleepCount();
    logger.info("m", "redirected?");
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, 2);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "secret\n");
    fs::remove(today);
  }
  logger.info("m", "next");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "next", "2017.05.02 14:30:05.450"));
}

// Today any reader could hold a lock on the file and cost every line its
// attempts: a new file is the owner's alone, and a reader's flock blocks
// nothing.
TEST_F(FileAppender, NewFileIsOwnerOnlyAndAReadersLockCostsNoLine) {
  Init(NXLFS_NEWFILES, 3);
  logger.info("m", "one");
  const std::string file = logs + "purgeway_2017.05.02.nxlog";
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int reader = open(file.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(flock(reader, LOCK_EX | LOCK_NB), 0);
  logger.info("m", "two");
  close(reader);
  EXPECT_EQ(clock.SleepCount(), 0);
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
// again the next line starts on a line of its own.
TEST_F(FileAppender, FullDiskLeavesNoFragmentForTheNextLine) {
  Init(NXLFS_NEWFILES, 2);
  logger.info("m", "one");
  for (platform::TWriteCall call : {&DiskFull, &HalfThenDiskFull}) {
    const int sleepsBefore = clock.SleepCount();
    platform::SetWriteCall(call);
    logger.info("m", "lost");
    platform::SetWriteCall(nullptr);
    EXPECT_EQ(clock.SleepCount() - sleepsBefore, 2);
  }
  logger.info("m", "two");
  EXPECT_EQ(Read("purgeway_2017.05.02.nxlog"), Line("m", "one", "2017.05.02 14:30:05.250") +
                                                   Line("m", "two", "2017.05.02 14:30:05.450"));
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
