// A run killed while it deletes (systemd sends SIGKILL when a stop outlasts
// TimeoutStopSec) leaves at most one deleted file without its "Deleted:"
// line: each line is written right after its deletion, also in a folder
// large enough to be taken in inode order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

TEST(KilledRun, LeavesAtMostOneDeletedFileWithoutItsLine) {
  constexpr int kFiles = 20000;
  constexpr int kKillAfter = 2000;  // deletions seen before the kill
  testsupport::TempDir temp;
  const std::string folder = temp.file("Purgeway"), logs = folder + "/logs",
                    data = temp.file("data");
  fs::create_directories(logs);
  fs::create_directories(data);
  chmod(folder.c_str(), 0755);
  {
    // Files are created through one directory descriptor, and futimens sets their times without
    // opening them again.
    const int dir = open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // Access and modification times are both 30 days back, so with daysold=10 every file is due.
    const timespec old[2] = {{time(nullptr) - 30 * 86400, 0}, {time(nullptr) - 30 * 86400, 0}};
    for (int i = 0; i < kFiles; ++i) {
      const int fd = openat(dir, ("f" + std::to_string(i) + ".log").c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      futimens(fd, old);
      close(fd);
    }
    close(dir);
  }
  testsupport::WriteFileBytes(folder + "/settings.ini",
                              "[schedule]\r\nDaily=1\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n"
                              "[Directories]\r\n" +
                                  data +
                                  "=0\r\n[Fileextensions]\r\n1=log\r\n"
                                  "[Logging]\r\nfulllogging=1\r\n");

  // The watch is made before the service starts, so no deletion is missed. Being non-blocking, the
  // read loop below ends once the queue is drained.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, data.c_str(), IN_DELETE), 0);
  TServiceProcess service(temp.path(), temp.path());
  ASSERT_TRUE(service.spawned);
  int seen = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen < kKillAfter && std::chrono::steady_clock::now() < deadline) {
    pollfd p{watch, POLLIN, 0};
    // The 100 ms timeout lets the 60 s deadline be checked even when no events come.
    if (poll(&p, 1, 100) <= 0) continue;
    // The buffer is aligned so that its start can be read as an inotify_event.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // An overflowed queue means many deletions: enough.
        seen += event->mask & IN_Q_OVERFLOW ? kKillAfter : (event->mask & IN_DELETE) != 0;
        // Events vary in length: a header plus `len` bytes of name.
        at += sizeof(inotify_event) + event->len;
      }
  }
  close(watch);
  // SIGKILL cannot be caught, so the service cannot flush or finish a line.
  kill(service.pid, SIGKILL);
  service.Wait();
  // This is checked only after the kill, so a failure never leaves the service running.
  ASSERT_GE(seen, kKillAfter) << "no deletions within 60 s\n" << testsupport::AllLogs(logs);

  std::set<std::string> deleted;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(i) + ".log";
    // symlink_status checks the entry itself and follows no link.
    if (!fs::exists(fs::symlink_status(data + "/" + name))) deleted.insert(name);
  }
  ASSERT_LT(deleted.size(), static_cast<size_t>(kFiles)) << "the run ended before the kill";
  const std::string text = testsupport::AllLogs(logs);
  const std::string mark = "|Deleted:" + data + "/";
  std::set<std::string> logged;
  // From "|Deleted:<data>/f7.log|", the name "f7.log" is taken up to the next '|'.
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    logged.insert(text.substr(from, text.find('|', from) - from));
  }
  size_t unsaid = 0;
  for (const std::string& name : deleted) unsaid += logged.count(name) == 0;
  EXPECT_LE(unsaid, 1u) << deleted.size() << " deleted, " << logged.size() << " logged";
  // A line is never written for a file that is still there.
  for (const std::string& name : logged) EXPECT_EQ(deleted.count(name), 1u) << name;
}

}  // namespace
}  // namespace servicetest
