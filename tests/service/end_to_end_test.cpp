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

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace servicetest {
namespace {

namespace fs = std::filesystem;

std::string AllLogs(const std::string& dir) {
  std::string text;
  for (const auto& e : fs::directory_iterator(dir)) text += testsupport::ReadFileBytes(e.path());
  return text;
}

// Waits, without sleeping, until the log folder's files hold `needle`.
bool WaitForLog(int inotifyFd, const std::string& dir, const std::string& needle) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (AllLogs(dir).find(needle) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{inotifyFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      char buf[4096];
      (void)!read(inotifyFd, buf, sizeof buf);
    }
  }
  return true;
}

TEST(EndToEnd, FirstTickRunsTheInitialCleanupAndSigtermStopsTheService) {
  testsupport::TempDir temp;
  std::string folder = temp.file("Purgeway"), logs = folder + "/logs", data = temp.file("data");
  fs::create_directories(logs);
  chmod(folder.c_str(), 0755);
  fs::create_directories(data + "/sub");
  for (const char* f : {"/old.log", "/sub/old.tmp", "/new.log", "/old.txt"})
    testsupport::WriteFileBytes(data + f, std::string(1500, 'x'));
  auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  for (const char* f : {"/old.log", "/sub/old.tmp", "/old.txt"})
    fs::last_write_time(data + f, past);
  testsupport::WriteFileBytes(
      folder + "/settings.ini",
      "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n\r\n"
      "[Directories]\r\n" +
          data +
          "=1\r\n\r\n[Fileextensions]\r\n1=log\r\n2=tmp\r\n\r\n"
          "[Logging]\r\nfulllogging=1\r\n\r\n");

  int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotifyFd, 0);
  inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);

  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (strncmp(*e, "PROGRAMDATA=", 12) != 0 && strncmp(*e, "PURGEWAY_TICK_MS=", 17) != 0)
      env.push_back(*e);
  env.push_back("PROGRAMDATA=" + temp.path());
  env.push_back("PURGEWAY_TICK_MS=100");
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char program[] = PURGEWAYSVR_PATH;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, envp.data()), 0);

  bool ran = WaitForLog(inotifyFd, logs, "|Run Complete. Reverting to schedule|");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(inotifyFd);
  ASSERT_TRUE(ran) << AllLogs(logs);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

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

}  // namespace
}  // namespace servicetest
