// Deep trees cost a run memory by the number of folders and the length of
// their own names, not by depth times folders, and a few file handles
// whatever the depth; a folder whose path would be longer than the system
// takes is reported once and not entered.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/process_limits.h"
#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

// A chain of `depth` folders named `name` below `top`, made relative to the
// folder before (the paths soon pass what path-based calls take), with an
// old file "f.log" in the folders at `fileLevels` (1 is the first folder).
// Removed again, bottom up, when the scope ends.
class TDeepChain {
 public:
  TDeepChain(const std::string& top, const std::string& name, int depth,
             const std::vector<int>& fileLevels)
      : fTop(top), fName(name) {
    timespec old[2] = {{time(nullptr) - 30 * 86400, 0}, {time(nullptr) - 30 * 86400, 0}};
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= depth && fd >= 0; ++level) {
      int next = -1;
      if (mkdirat(fd, name.c_str(), 0755) == 0)
        next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      for (int at : fileLevels) {
        if (at != level || fd < 0) continue;
        int file = openat(fd, "f.log", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        futimens(file, old);
        close(file);
      }
      fMade = level;
    }
    if (fd >= 0) close(fd);
  }
  ~TDeepChain() {
    // One descriptor per level, so nothing is named by a long path.
    platform::RaiseOpenFileLimit();
    std::vector<int> fds{open(fTop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (fds.back() >= 0)
      fds.push_back(openat(fds.back(), fName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    fds.pop_back();
    for (size_t i = fds.size(); i-- > 0;) {
      unlinkat(fds[i], "f.log", 0);
      if (i + 1 < fds.size()) unlinkat(fds[i], fName.c_str(), AT_REMOVEDIR);
      close(fds[i]);
    }
  }
  int Made() const { return fMade; }
  // Whether the file of `level` is still there.
  bool FileAt(int level) const {
    int fd = open(fTop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int l = 1; l <= level && fd >= 0; ++l) {
      int next = openat(fd, fName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
    }
    bool there = fd >= 0 && faccessat(fd, "f.log", F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    if (fd >= 0) close(fd);
    return there;
  }
  // How many levels still hold their file, looked at in one walk down.
  int FilesLeft() const {
    int left = 0;
    int fd = open(fTop.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 1; level <= fMade && fd >= 0; ++level) {
      int next = openat(fd, fName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      close(fd);
      fd = next;
      left += fd >= 0 && faccessat(fd, "f.log", F_OK, AT_SYMLINK_NOFOLLOW) == 0;
    }
    if (fd >= 0) close(fd);
    return left;
  }
  // The path of the folder at `level`.
  std::string Path(int level) const {
    std::string path = fTop;
    for (int l = 1; l <= level; ++l) path += "/" + fName;
    return path;
  }

 private:
  std::string fTop, fName;
  int fMade = 0;
};

// Settings for one initial run over `data` and its subtree, every deletion logged.
void WriteFullLoggingSettings(const std::string& folder, const std::string& data) {
  testsupport::WriteFileBytes(folder + "/settings.ini",
                              "[schedule]\r\nDaily=1\r\nTime=10:30\r\ninitial=1\r\ndaysold=10\r\n"
                              "[Directories]\r\n" +
                                  data +
                                  "=1\r\n[Fileextensions]\r\n1=log\r\n"
                                  "[Logging]\r\nfulllogging=1\r\n");
}

std::vector<std::string> LinesWith(const std::string& text, const std::string& needle) {
  std::vector<std::string> lines;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    size_t start = text.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    lines.push_back(text.substr(start, text.find("\r\n", at) - start));
  }
  return lines;
}

TEST(DeepTree, ChainsStopAtThePathLimitWithOneLineAndCostLittleMemory) {
  struct {
    const char* title;
    std::string name;
    int depth;
  } cases[] = {
      // Deeper than the path limit lets a walk go, so it must stop there.
      {"4,000 folders of one letter", "d", 4000},
      // Before, each folder's full path was kept: 1,000 levels cost 250 MB.
      {"1,000 folders of 255 letters", std::string(255, 'x'), 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    testsupport::TempDir temp;
    std::string folder = temp.file("Purgeway"), logs = folder + "/logs", data = temp.file("data");
    fs::create_directories(logs);
    fs::create_directories(data);
    chmod(folder.c_str(), 0755);
    // The deepest folder whose path the system still takes: 4095 bytes.
    int last = 0;
    while (data.size() + (last + 1) * (c.name.size() + 1) <= PATH_MAX - 1) ++last;
    ASSERT_LT(last, c.depth);
    TDeepChain chain(data, c.name, c.depth, {1, last / 2, last, last + 1, c.depth});
    ASSERT_EQ(chain.Made(), c.depth);
    WriteFullLoggingSettings(folder, data);
    int status = 0;
    long peakKb = -1;
    ASSERT_TRUE(RunService(temp.path(), logs, {}, status, &peakKb)) << testsupport::AllLogs(logs);

    for (int level : {1, last / 2, last}) EXPECT_FALSE(chain.FileAt(level)) << level;
    for (int level : {last + 1, c.depth}) EXPECT_TRUE(chain.FileAt(level)) << level;
    std::string text = testsupport::AllLogs(logs);
    const std::string tooLong = chain.Path(last + 1);
    // Whole in the log file; only stderr shortens it.
    const std::string expected = "|Path too long, not entered: " + tooLong + " (" +
                                 std::to_string(tooLong.size()) +
                                 " bytes; a path may have at most 4095)|";
    std::vector<std::string> errors = LinesWith(text, "|error|");
    EXPECT_EQ(errors.size(), 1u);
    for (const std::string& error : errors)
      EXPECT_NE(error.find(expected), std::string::npos) << error;
    EXPECT_EQ(LinesWith(text, "|Reading:").size(), static_cast<size_t>(last + 1));
    EXPECT_EQ(LinesWith(text, "|Deleted:").size(), 3u);
    EXPECT_GT(peakKb, 0);
#if !defined(__SANITIZE_ADDRESS__)  // whose allocator keeps freed memory back
    EXPECT_LT(peakKb, 64 * 1024);
#endif
  }
}

// Descriptors the process `pid` has open now.
int OpenDescriptors(pid_t pid) {
  int count = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
    closedir(d);
  }
  return count;
}

TEST(DeepTree, AChainDeeperThanTheFileLimitIsCleanedWithEveryLineAndFewHandles) {
  // A file limit of 1024 is a common hardening of services. A walk that held
  // a handle per level used it up: the log writer could no longer open its
  // file, and deletions, totals and the end of the run went unlogged.
  constexpr int kDepth = 2000;
  testsupport::TempDir temp;
  std::string folder = temp.file("Purgeway"), logs = folder + "/logs", data = temp.file("data");
  fs::create_directories(logs);
  fs::create_directories(data);
  chmod(folder.c_str(), 0755);
  std::vector<int> everyLevel;
  for (int level = 1; level <= kDepth; ++level) everyLevel.push_back(level);
  TDeepChain chain(data, "d", kDepth, everyLevel);
  ASSERT_EQ(chain.Made(), kDepth);
  ASSERT_LT(chain.Path(kDepth).size() + 6, static_cast<size_t>(PATH_MAX));
  WriteFullLoggingSettings(folder, data);

  int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotifyFd, 0);
  inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE);
  // LimitNOFILE=1024: soft and hard, set before the program's first tick.
  TServiceProcess service(temp.path(), temp.path());
  ASSERT_TRUE(service.spawned);
  rlimit limit{1024, 1024};
  ASSERT_EQ(prlimit(service.pid, RLIMIT_NOFILE, &limit, nullptr), 0);

  // Handles are counted while the program runs, as often as the log changes.
  const std::string complete = "|Run Complete. Reverting to schedule|";
  int peak = 0;
  bool ran = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto nextLook = std::chrono::steady_clock::now();
  while (!ran && std::chrono::steady_clock::now() < deadline) {
    peak = std::max(peak, OpenDescriptors(service.pid));
    pollfd p{inotifyFd, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) {
      char buf[4096];
      while (read(inotifyFd, buf, sizeof buf) > 0) {
      }
    }
    if (std::chrono::steady_clock::now() >= nextLook) {
      ran = testsupport::AllLogs(logs).find(complete) != std::string::npos;
      nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    }
  }
  close(inotifyFd);
  kill(service.pid, SIGTERM);
  service.Wait();
  ASSERT_TRUE(ran) << service.Err();

  EXPECT_EQ(chain.FilesLeft(), 0);
  const std::string text = testsupport::AllLogs(logs);
  std::vector<std::string> deleted = LinesWith(text, "|Deleted:");
  ASSERT_EQ(deleted.size(), static_cast<size_t>(kDepth));
  for (int level : {1, kDepth / 2, kDepth}) {
    const std::string line = "|Deleted:" + chain.Path(level) + "/f.log|";
    EXPECT_EQ(
        std::count_if(deleted.begin(), deleted.end(),
                      [&](const std::string& d) { return d.find(line) != std::string::npos; }),
        1)
        << level;
  }
  for (const char* total :
       {"|2000 Files deleted|", "|0 Files that could not be deleted|", "|0K recovered|"})
    EXPECT_EQ(LinesWith(text, total).size(), 1u) << total;
  EXPECT_EQ(LinesWith(text, "|error|"), std::vector<std::string>{});
  EXPECT_EQ(service.Err(), "");
  EXPECT_LT(peak, 100) << "file handles open at once";
}

}  // namespace
}  // namespace servicetest
