// SIGHUP on the real program: without a controlling terminal (as under
// systemd) it reads the settings again at once and goes on; with one, it is
// the terminal's hang-up and stops the service (service_process_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;
using testsupport::AllLogs;
using testsupport::WaitForLog;

TEST(HangUp, WithoutATerminalItReadsTheSettingsAgainAndGoesOn) {
  testsupport::TempDir temp, out;
  const std::string data = temp.file("data");
  fs::create_directories(data);
  testsupport::WriteFileBytes(data + "/old.log", "old");
  fs::last_write_time(data + "/old.log",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  // A daily time twelve hours away: the only run is the initial one.
  const time_t later = time(nullptr) + 12 * 3600;
  tm local{};
  localtime_r(&later, &local);
  char farTime[8];
  strftime(farTime, sizeof farTime, "%H:%M", &local);
  const std::string schedule = "[schedule]\r\nDaily=1\r\nDate=\r\nTime=" + std::string(farTime) +
                               "\r\ninitial=1\r\ndaysold=10\r\n\r\n[Directories]\r\n" + data +
                               "=0\r\n\r\n";
  const std::string folder =
      MakeSettingsFolder(temp, schedule + "[Fileextensions]\r\n1=log\r\n\r\n");
  const std::string logs = folder + "/logs";
  int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotifyFd, 0);
  inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
  // No tick comes by itself during the test: each one is the signal's.
  TServiceProcess service(temp.path(), out.path(), {}, {"PURGEWAY_TICK_MS=3600000"}, -1,
                          TTerminal::None);
  ASSERT_TRUE(service.spawned);
  ASSERT_TRUE(WaitForLog(inotifyFd, logs, "|Purgeway Service Started|")) << AllLogs(logs);
  EXPECT_TRUE(fs::exists(data + "/old.log"));

  kill(service.pid, SIGHUP);
  EXPECT_TRUE(WaitForLog(inotifyFd, logs, "|Run Complete. Reverting to schedule|"))
      << AllLogs(logs);
  EXPECT_FALSE(fs::exists(data + "/old.log"));

  // Again, with settings changed meanwhile: the tick reads them now.
  testsupport::WriteFileBytes(folder + "/settings.ini", schedule);
  kill(service.pid, SIGHUP);
  EXPECT_TRUE(service.WaitForErr("File extensions not set\n")) << service.Err();

  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  close(inotifyFd);
  EXPECT_EQ(service.Err(), "Purgewaysvr: File extensions not set\n");
  const std::string text = AllLogs(logs);
  ASSERT_GE(text.size(), 3u);
  const std::string last = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
  EXPECT_NE(last.find("|info.purgewayservice|Purgeway Service Stopped|"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace servicetest
