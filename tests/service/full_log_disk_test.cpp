// The real Purgewaysvr program with its log folder on a full file system: a
// cleanup is needed most when a disk is full, so the run keeps its pace, a
// stop request is served as soon as the run is done; stderr says at once
// that the log cannot be written and at the run's end how many lines were
// lost so far, and the log says how many it lost once there is room again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kOldFiles = 200;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A settings folder whose service deletes kOldFiles old files on its first
// tick, with full logging; its log folder is a 64 KiB tmpfs filled to the
// last byte when `full`.
class TCleanupSetup {
 public:
  explicit TCleanupSetup(bool full)
      : folder(temp.file("Purgeway")), logs(folder + "/logs"), data(temp.file("data")) {
    fs::create_directories(logs);
    chmod(folder.c_str(), 0755);
    fs::create_directories(data);
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    for (int i = 0; i < kOldFiles; ++i) {
      const std::string file = data + "/old" + std::to_string(i) + ".log";
      testsupport::WriteFileBytes(file, "x");
      fs::last_write_time(file, past);
    }
    testsupport::WriteFileBytes(
        folder + "/settings.ini",
        "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n\r\n"
        "[Directories]\r\n" +
            data + "=1\r\n\r\n[Fileextensions]\r\n1=log\r\n\r\n[Logging]\r\nfulllogging=1\r\n");
    if (!full) return;
    if (mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      whyNot = "no tmpfs mount here: " + std::string(strerror(errno));
      return;
    }
    mounted = true;
    const int fd = open((logs + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) close(fd);
  }
  ~TCleanupSetup() {
    if (mounted) umount2(logs.c_str(), MNT_DETACH);
  }

  void MakeRoom() { fs::remove(logs + "/filler"); }
  int FilesLeft() const {
    return static_cast<int>(std::distance(fs::directory_iterator(data), fs::directory_iterator()));
  }
  // Waits, without sleeping, until at most `left` files are left; false
  // after 20 s.
  bool WaitForFilesLeft(int inotifyFd, int left) const {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (FilesLeft() > left) {
      const auto wait =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (wait <= 0) return false;
      pollfd p{inotifyFd, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(wait)) > 0) {
        char buf[4096];
        (void)!read(inotifyFd, buf, sizeof buf);
      }
    }
    return true;
  }

  testsupport::TempDir temp;
  std::string folder, logs, data;
  bool mounted = false;
  std::string whyNot;
};

// Starts the service, sends SIGTERM once its run has deleted the first file
// or, without `sigtermMidRun`, frees the log's file system once the run has
// deleted them all and said at its end how many lines it lost so far, then
// sends SIGTERM. Returns the seconds from start to exit; -1 when the run
// stopped short (every file must be deleted: the run completes before a
// stop). `status` is the exit status, `err` what the program wrote to stderr.
double RunAndStop(TCleanupSetup& setup, bool sigtermMidRun, int& status, std::string& err) {
  const int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  inotify_add_watch(inotifyFd, setup.data.c_str(), IN_DELETE);
  const auto start = Clock::now();
  TServiceProcess service(setup.temp.path(), setup.temp.path());
  bool ran = service.spawned && setup.WaitForFilesLeft(inotifyFd, kOldFiles - 1);
  if (ran && sigtermMidRun) kill(service.pid, SIGTERM);
  ran = ran && setup.WaitForFilesLeft(inotifyFd, 0);
  if (!sigtermMidRun) {
    service.WaitForErr(" log lines could not be written so far: ");
    setup.MakeRoom();
    kill(service.pid, SIGTERM);
  }
  status = service.Wait();
  close(inotifyFd);
  err = service.Err();
  return ran ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

TEST(FullLogDisk, RunKeepsItsPaceStopsPromptlyAndCountsTheLostLines) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  int status = 0;
  std::string err;
  double writable;
  {
    TCleanupSetup setup(false);
    writable = RunAndStop(setup, true, status, err);
    ASSERT_GE(writable, 0);
    EXPECT_EQ(status, 0);
  }
  {
    TCleanupSetup setup(true);
    if (!setup.mounted) GTEST_SKIP() << setup.whyNot;
    const double full = RunAndStop(setup, true, status, err);
    ASSERT_GE(full, 0) << "run on a full log disk did not delete all " << kOldFiles << " files";
    EXPECT_EQ(status, 0);
    EXPECT_LE(full, writable + 2.0) << "writable log: " << writable << " s";
  }
  {
    TCleanupSetup setup(true);
    ASSERT_TRUE(setup.mounted) << setup.whyNot;
    ASSERT_GE(RunAndStop(setup, false, status, err), 0);
    EXPECT_EQ(status, 0);
    const std::string text = testsupport::AllLogs(setup.logs);
    EXPECT_EQ(Count(text, " log lines could not be written: write: No space left on device|"), 1u)
        << text;
    EXPECT_EQ(Count(err, " log lines could not be written: write: No space left on device\n"), 1u)
        << err;
    // Said at once, once, and the count so far at the run's end.
    const std::string failing = ": Log file cannot be written: " + setup.logs +
                                ": write: No space left on device; lost lines are counted\n";
    const std::string soFar =
        " log lines could not be written so far: write: No space left on device\n";
    EXPECT_EQ(Count(err, failing), 1u) << err;
    EXPECT_EQ(Count(err, soFar), 1u) << err;
    EXPECT_LT(err.find(failing), err.find(soFar)) << err;
    ASSERT_GE(text.size(), 2u);
    EXPECT_NE(text.find("|Purgeway Service Stopped|", text.rfind("\r\n", text.size() - 3)),
              std::string::npos)
        << text;
  }
}

}  // namespace
}  // namespace servicetest
