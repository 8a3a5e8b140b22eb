// The real Purgewaysvr program while another user reads its log: a daily log
// file that an earlier version left readable by all (0644), opened by a
// user who holds every kind of read lock on it while a run deletes. No line
// waits for that user, and none is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/service/service_process.h"
#include "tests/support/file_plants.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

constexpr int kOldFiles = 40;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Today's daily file name, as the program names it.
std::string TodaysLogName() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char name[64];
  strftime(name, sizeof name, "purgeway_%Y.%m.%d.nxlog", &local);
  return name;
}

TEST(LogReaders, AReadersLocksOnTheLogFileCostARunNoLine) {
  testsupport::TempDir temp;
  const std::string data = temp.file("data");
  fs::create_directories(data);
  chmod(data.c_str(), 0755);
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  for (int i = 0; i < kOldFiles; ++i) {
    const std::string file = data + "/old" + std::to_string(i) + ".log";
    testsupport::WriteFileBytes(file, "x");
    fs::last_write_time(file, past);
  }
  const std::string folder = MakeSettingsFolder(
      temp,
      "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n\r\n"
      "[Directories]\r\n" +
          data + "=1\r\n\r\n[Fileextensions]\r\n1=log\r\n\r\n[Logging]\r\nfulllogging=1\r\n");
  const std::string logs = folder + "/logs";
  chmod(logs.c_str(), 0755);
  // As earlier versions left it; a midnight during the test only means the
  // lines go to the next day's file, which nobody locks.
  const std::string today = logs + "/" + TodaysLogName();
  testsupport::WriteFileBytes(today,
                              "Purgeway Service|2024.01.01 09:00:00.000|info|old|1|root|||1\r\n");
  chmod(today.c_str(), 0644);
  const uid_t reader = geteuid() == 0 ? 65534 : static_cast<uid_t>(-1);
  testsupport::TLockingReader locks(
      today,
      {testsupport::TReaderLock::FlockShared, testsupport::TReaderLock::PosixRead,
       testsupport::TReaderLock::OfdRead},
      reader);
  ASSERT_TRUE(locks.Holding());

  int status = 0;
  ASSERT_TRUE(RunService(temp.path(), logs, {}, status)) << testsupport::AllLogs(logs);
  EXPECT_EQ(status, 0);
  const std::string text = testsupport::AllLogs(logs);
  EXPECT_EQ(Count(text, "|info.deletefiles|Deleted:" + data + "/old"),
            static_cast<size_t>(kOldFiles))
      << text;
  EXPECT_EQ(Count(text, "|info.Deletefiles|" + std::to_string(kOldFiles) + " Files deleted|"), 1u);
  EXPECT_EQ(Count(text, "could not be written"), 0u) << text;
}

}  // namespace
}  // namespace servicetest
