// The real Purgewaysvr program on a temporary settings folder: the first tick
// (brought forward with PURGEWAY_TICK_MS) performs the initial run, and
// SIGTERM stops the program with the stop line last.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files/file_append.h"
#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

using testsupport::AllLogs;

// A settings folder only root can change, with an empty log folder, and an
// empty data folder beside it, below the PROGRAMDATA the program runs with.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(logs);
    chmod(folder.c_str(), 0755);
    fs::create_directories(data);
  }
  // A file last written 30 days ago: old enough for any "daysold" here.
  static void WriteOldFile(const std::string& path, const std::string& bytes = "x") {
    testsupport::WriteFileBytes(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  }
  void WriteSettings(const std::string& text) {
    testsupport::WriteFileBytes(folder + "/settings.ini", text);
  }

  testsupport::TempDir temp;
  const std::string folder = temp.file("Purgeway"), logs = folder + "/logs",
                    data = temp.file("data");
};

TEST_F(EndToEnd, FirstTickRunsTheInitialCleanupAndSigtermStopsTheService) {
  fs::create_directories(data + "/sub");
  for (const char* f : {"/old.log", "/sub/old.tmp", "/old.txt"})
    WriteOldFile(data + f, std::string(1500, 'x'));
  testsupport::WriteFileBytes(data + "/new.log", std::string(1500, 'x'));
  WriteSettings(
      "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n\r\n"
      "[Directories]\r\n" +
      data +
      "=1\r\n\r\n[Fileextensions]\r\n1=log\r\n2=tmp\r\n\r\n"
      "[Logging]\r\nfulllogging=1\r\n\r\n");

  int status = 0;
  bool ran = RunService(temp.path(), logs, {}, status);
  ASSERT_TRUE(ran) << AllLogs(logs);
  EXPECT_EQ(status, 0);

  EXPECT_FALSE(fs::exists(data + "/old.log"));
  EXPECT_FALSE(fs::exists(data + "/sub/old.tmp"));
  EXPECT_TRUE(fs::exists(data + "/new.log"));
  EXPECT_TRUE(fs::exists(data + "/old.txt"));

  std::string text = AllLogs(logs);
  for (const std::string& line : std::vector<std::string>{
           "|info.purgewayservice|Purgeway Service Started|", "|info.Runtoday|Do Inital run|",
           "|info.deletefiles|Processing Directory: " + data + "|",
           "|info.deletefiles|Deleted:" + data + "/old.log|",
           "|info.deletefiles|Deleted:" + data + "/sub/old.tmp|",
           "|info.Deletefiles|2 Files deleted|",
           "|info.Deletefiles|0 Files that could not be deleted|",
           "|info.Deletefiles|3K recovered|"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  ASSERT_GE(text.size(), 2u);
  std::string last = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
  EXPECT_NE(last.find("|info.purgewayservice|Purgeway Service Stopped|"), std::string::npos)
      << last;
}

// Log retention as the README describes it: the log folder listed as a
// directory with the extension "nxlog" has the service delete its own old
// daily files on a run, while today's file, still being written, stays.
// The writers' lock file, never written after it was made, is as old as the
// folder, yet hidden: no extension listed makes a run collect it.
TEST_F(EndToEnd, ListingTheLogFolderCleansOldLogFiles) {
  const std::string old = logs + "/purgeway_2020.01.01.nxlog";
  WriteOldFile(old, "Purgeway Service|2020.01.01 09:00:00.000|info|old|1|root|||1\r\n");
  const std::string lockFile = logs + "/" + platform::kWritersLockName;
  WriteOldFile(lockFile, "");
  chmod(lockFile.c_str(), 0600);
  WriteSettings(
      "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=7\r\n\r\n"
      "[Directories]\r\n" +
      logs +
      "=0\r\n\r\n[Fileextensions]\r\n1=nxlog\r\n2=lock\r\n\r\n[Logging]\r\nfulllogging=1\r\n");

  int status = 0;
  bool ran = RunService(temp.path(), logs, {}, status);
  ASSERT_TRUE(ran) << AllLogs(logs);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(old));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(logs)) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], platform::kWritersLockName);
  EXPECT_EQ(left[1].rfind("purgeway_", 0), 0u) << left[1];
  std::string text = AllLogs(logs);
  EXPECT_NE(text.find("|info.deletefiles|Deleted:" + old + "|"), std::string::npos) << text;
  EXPECT_NE(text.find("|info.Deletefiles|1 Files deleted|"), std::string::npos) << text;
  EXPECT_NE(text.find("|Purgeway Service Stopped|"), std::string::npos) << text;
}

// An administrator's first-week mistakes in a hand-written file: a misspelt
// period switch, a key and a section nothing reads, a folder that is not
// there. Each is said, in the log file and once on stderr; the initial run
// still cleans the folder that is there.
TEST_F(EndToEnd, SettingsThatDoNothingAreSaidAndTheRunGoesOn) {
  WriteOldFile(data + "/old.log");
  WriteSettings(
      "[schedule]\r\nDaly=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n\r\n"
      "[Directories]\r\n" +
      data + "/gone=0\r\n" + data +
      "=0\r\n\r\n[Fileextensions]\r\n1=log\r\n\r\n"
      "[Logging]\r\nloglevel=debug\r\n\r\n[Shedule]\r\nDaily=1\r\n\r\n");
  int status = 0;
  bool ran = RunService(temp.path(), logs, {}, status);
  ASSERT_TRUE(ran) << AllLogs(logs);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fs::exists(data + "/old.log"));
  const std::string text = AllLogs(logs);
  const std::string err = testsupport::ReadFileBytes(temp.file("stderr"));
  for (const std::string& line :
       std::vector<std::string>{"warn|Unknown setting ignored: [schedule] Daly",
                                "warn|Unknown setting ignored: [Logging] loglevel",
                                "warn|Unknown setting ignored: [Shedule]",
                                "error|No run kind set: one of Hourly, Daily, Monthly must be 1",
                                "error|Directory not found: " + data + "/gone"}) {
    EXPECT_NE(text.find("|" + line + "|"), std::string::npos) << line << "\n" << text;
    const std::string said = line.substr(line.find('|') + 1) + "\n";
    const size_t at = err.find(said);
    EXPECT_NE(at, std::string::npos) << said << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << said << err;
  }
  EXPECT_NE(text.find("|info.Deletefiles|1 Files deleted|"), std::string::npos) << text;
}

TEST_F(EndToEnd, UnderALatin1LocalePathsAreFoundAndLoggedAsUtf8) {
  // A Latin-1 locale compiled into a folder of the test's own; skipped where
  // the locale sources or localedef are missing.
  const std::string locales = temp.file("locales");
  fs::create_directories(locales);
  std::string cmd =
      "localedef -i de_DE -f ISO-8859-1 " + locales + "/de_DE.ISO-8859-1 >/dev/null 2>&1";
  if (system(cmd.c_str()) != 0 || !fs::exists(locales + "/de_DE.ISO-8859-1"))
    GTEST_SKIP() << "cannot compile de_DE.ISO-8859-1 here";
  // "café" on disk in Latin-1, as any program of that locale writes it.
  fs::create_directories(data + "/caf\xe9");
  WriteOldFile(data + "/caf\xe9/old.log");
  // The settings file in UTF-8, marked as such.
  WriteSettings(
      "\xef\xbb\xbf[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n"
      "[Directories]\r\n" +
      data +
      "/caf\xc3\xa9=1\r\n[Fileextensions]\r\n1=log\r\n"
      "[Logging]\r\nfulllogging=1\r\n");
  int status = 0;
  bool ran = RunService(temp.path(), logs,
                        {"LOCPATH=" + locales, "LC_ALL=de_DE.ISO-8859-1", "LANG=de_DE.ISO-8859-1"},
                        status);
  ASSERT_TRUE(ran) << AllLogs(logs);
  EXPECT_FALSE(fs::exists(data + "/caf\xe9/old.log"));
  std::string text = AllLogs(logs);
  EXPECT_NE(text.find("|Deleted:" + data + "/caf\xc3\xa9/old.log|"), std::string::npos) << text;
  EXPECT_NE(text.find("|1 Files deleted|"), std::string::npos) << text;
}

// A "|" in a name: the line writes any "|" inside a field as "-", so an
// unescaped "a|b" would read back as "a-b", another file's name, and the
// same error would read differently on stderr than in the log file.
TEST_F(EndToEnd, NamesWithPipesReadBackOneWayInTheLogFileAndOnStderr) {
  const std::string shared = temp.file("shared");
  fs::create_directories(shared + "/s|t");
  // Group 1000 may rename in it: the directory below is refused.
  ASSERT_EQ(chown(shared.c_str(), 0, 1000), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
  for (const char* f : {"/a|b.log", "/a-b.log"}) WriteOldFile(data + f);
  WriteSettings(
      "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n"
      "[Directories]\r\n" +
      data + "=0\r\n" + shared +
      "/s|t=0\r\n[Fileextensions]\r\n1=log\r\n"
      "[Logging]\r\nfulllogging=1\r\n");
  int status = 0;
  bool ran = RunService(temp.path(), logs, {}, status);
  ASSERT_TRUE(ran) << AllLogs(logs);
  const std::string text = AllLogs(logs);
  EXPECT_NE(text.find("|Deleted:" + data + "/a\\x7Cb.log|"), std::string::npos) << text;
  EXPECT_NE(text.find("|Deleted:" + data + "/a-b.log|"), std::string::npos) << text;
  const std::string unsafe = "Unsafe directory path: " + shared + "/s\\x7Ct (" + shared +
                             " can be renamed in by group 1000; chmod +t or chmod g-w on it)";
  EXPECT_NE(text.find("|error|" + unsafe + "|"), std::string::npos) << text;
  const std::string err = testsupport::ReadFileBytes(temp.file("stderr"));
  EXPECT_NE(err.find(": " + unsafe + "\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace servicetest
