// One service per settings folder, on the real program: a second one stops
// at once and names the first, a lock file planted by someone else is
// refused, and the lock goes with the process that held it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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
using testsupport::WaitForLog;

// Settings that delete the old ".log" files of `data` once, at start.
std::string InitialRunOf(const std::string& data) {
  return "[schedule]\r\nDaily=1\r\nDate=\r\nTime=" + FarTime() +
         "\r\ninitial=1\r\ndaysold=10\r\n\r\n[Directories]\r\n" + data +
         "=0\r\n\r\n[Fileextensions]\r\n1=log\r\n\r\n";
}

void PlantOldFile(const std::string& path) {
  testsupport::WriteFileBytes(path, "old");
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct TInstanceFixture {
  TInstanceFixture() {
    fs::create_directories(data);
    folder = MakeSettingsFolder(temp, InitialRunOf(data));
    logs = folder + "/logs";
    inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
  }
  ~TInstanceFixture() { close(inotifyFd); }

  testsupport::TempDir temp, out;
  std::string data = temp.file("data");
  std::string folder, logs;
  int inotifyFd = -1;
};

TEST(OneInstance, SecondServiceOnTheFolderStopsAtOnceAndTouchesNothing) {
  TInstanceFixture f;
  testsupport::TempDir outB;
  auto first = std::make_unique<TServiceProcess>(f.temp.path(), f.out.path());
  ASSERT_TRUE(first->spawned);
  ASSERT_TRUE(WaitForLog(f.inotifyFd, f.logs, "|Run Complete. Reverting to schedule|"))
      << AllLogs(f.logs);
  // Found by a second service, this file would go in its initial run.
  PlantOldFile(f.data + "/old.log");
  std::vector<fs::path> logFiles;
  for (const auto& e : fs::directory_iterator(f.logs)) logFiles.push_back(e.path());

  TServiceProcess second(f.temp.path(), outB.path());
  ASSERT_TRUE(second.spawned);
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_EQ(second.Err(), "Purgewaysvr: Purgewaysvr is already running for " + f.folder +
                              "/ (pid " + std::to_string(first->pid) + ")\n");
  EXPECT_EQ(second.Out(), "");
  EXPECT_TRUE(fs::exists(f.data + "/old.log"));
  std::vector<fs::path> logFilesAfter;
  for (const auto& e : fs::directory_iterator(f.logs)) logFilesAfter.push_back(e.path());
  EXPECT_EQ(logFilesAfter, logFiles);
  EXPECT_EQ(Count(AllLogs(f.logs), "|Purgeway Service Started|"), 1u) << AllLogs(f.logs);

  // Asking the program about itself takes no lock.
  for (const char* arg : {"--version", "--help"}) {
    TServiceProcess ask(f.temp.path(), outB.path(), {arg});
    EXPECT_EQ(ask.Wait(), 0) << arg << ": " << ask.Err();
  }

  kill(first->pid, SIGTERM);
  EXPECT_EQ(first->Wait(), 0);
  EXPECT_EQ(first->Err(), "");
  first.reset();
  // The lock went with the first service: the next one runs, and deletes.
  TServiceProcess next(f.temp.path(), outB.path());
  ASSERT_TRUE(next.spawned);
  EXPECT_TRUE(WaitForLog(f.inotifyFd, f.logs, "|1 Files deleted|")) << AllLogs(f.logs);
  kill(next.pid, SIGTERM);
  EXPECT_EQ(next.Wait(), 0);
  EXPECT_FALSE(fs::exists(f.data + "/old.log"));
  EXPECT_EQ(next.Err(), "");
}

// Whatever someone planted under the lock file's name is refused, with one
// line naming it, and never followed: the service stops before it reads its
// settings, deletes or logs anything.
TEST(OneInstance, PlantedLockFileIsRefused) {
  const struct {
    const char* name;
    std::function<bool(const std::string& lock, const std::string& elsewhere)> plant;
    std::string reason;
  } cases[] = {
      {"link",
       [](const std::string& lock, const std::string& elsewhere) {
         return symlink(elsewhere.c_str(), lock.c_str()) == 0;
       },
       "a symbolic link"},
      {"FIFO",
       [](const std::string& lock, const std::string&) { return mkfifo(lock.c_str(), 0600) == 0; },
       "not a regular file"},
      {"hard link",
       [](const std::string& lock, const std::string& elsewhere) {
         testsupport::WriteFileBytes(elsewhere, "keep");
         return link(elsewhere.c_str(), lock.c_str()) == 0;
       },
       "2 links"},
      {"another user's file",
       [](const std::string& lock, const std::string&) {
         testsupport::WriteFileBytes(lock, "keep");
         return geteuid() == 0 && chown(lock.c_str(), 65534, 65534) == 0;
       },
       "owned by uid 65534"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInstanceFixture f;
    PlantOldFile(f.data + "/old.log");
    const std::string lock = f.folder + "/Purgewaysvr.lock";
    const std::string elsewhere = f.temp.file("elsewhere");
    if (!c.plant(lock, elsewhere)) {
      std::cout << "skipped: cannot plant " << c.name << " here\n";
      continue;
    }
    TServiceProcess service(f.temp.path(), f.out.path());
    ASSERT_TRUE(service.spawned);
    EXPECT_EQ(service.Wait(), 1);
    EXPECT_EQ(service.Err(), "Purgewaysvr: Lock file refused: " + lock + " (" + c.reason + ")\n");
    EXPECT_TRUE(fs::is_empty(f.logs));
    EXPECT_TRUE(fs::exists(f.data + "/old.log"));
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), "keep");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
    }
  }
}

}  // namespace
}  // namespace servicetest
