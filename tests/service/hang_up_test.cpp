// SIGHUP on the real program: without a controlling terminal (as under
// systemd) it reads the settings again at once and goes on; with one, it is
// the terminal's hang-up and stops the service (service_process_test.cpp).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;
using testsupport::AllLogs;

// Sends SIGHUP and waits for the read it asks for, again and again, until
// `done` holds; false when it still does not after 20 s. A settings file
// changed less than a second ago is read but not used, so the first
// hang-ups after a change may change nothing.
bool HangUpUntil(pid_t pid, TSettingsReads& reads, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    kill(pid, SIGHUP);
    if (!reads.Next()) return false;
  }
  return true;
}

TEST(HangUp, WithoutATerminalItReadsTheSettingsAgainAndGoesOn) {
  testsupport::TempDir temp, out;
  const std::string data = temp.file("data");
  fs::create_directories(data);
  testsupport::WriteFileBytes(data + "/old.log", "old");
  fs::last_write_time(data + "/old.log",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
  // A daily time twelve hours away: the only run is the initial one.
  const std::string schedule = "[schedule]\r\nDaily=1\r\nDate=\r\nTime=" + FarTime() +
                               "\r\ninitial=1\r\ndaysold=10\r\n\r\n[Directories]\r\n" + data +
                               "=0\r\n\r\n";
  const std::string folder =
      MakeSettingsFolder(temp, schedule + "[Fileextensions]\r\n1=log\r\n\r\n");
  const std::string logs = folder + "/logs";
  TSettingsReads reads(folder + "/settings.ini");
  // No tick comes by itself during the test: each one is the signal's.
  TServiceProcess service(temp.path(), out.path(), {}, {"PURGEWAY_TICK_MS=3600000"}, -1,
                          TTerminal::None);
  ASSERT_TRUE(service.spawned);
  // The start's read: from here on SIGHUP is taken, not fatal.
  ASSERT_TRUE(reads.Next());
  EXPECT_TRUE(fs::exists(data + "/old.log"));

  EXPECT_TRUE(HangUpUntil(service.pid, reads, [&] {
    return AllLogs(logs).find("|Run Complete. Reverting to schedule|") != std::string::npos;
  })) << AllLogs(logs);
  EXPECT_FALSE(fs::exists(data + "/old.log"));

  // Again, with settings changed meanwhile: a tick reads them now.
  testsupport::WriteFileBytes(folder + "/settings.ini", schedule);
  EXPECT_TRUE(HangUpUntil(service.pid, reads, [&] {
    return service.Err().find("File extensions not set\n") != std::string::npos;
  })) << service.Err();

  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  EXPECT_EQ(service.Err(), "Purgewaysvr: File extensions not set\n");
  const std::string text = AllLogs(logs);
  ASSERT_GE(text.size(), 3u);
  const std::string last = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
  EXPECT_NE(last.find("|info.purgewayservice|Purgeway Service Stopped|"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace servicetest
