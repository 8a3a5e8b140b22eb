// Appending whole lines under a lock, moving without replacing, and the
// machine, user and thread facts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/file_append.h"
#include "platform/system_info.h"
#include "support/temp_dir.h"

namespace {

TEST(AppendToFileLocked, CreatesThenAppendsWithMode0644) {
  testsupport::TempDir dir;
  const std::string file = dir.file("a.log");
  // The first call creates the file and the second appends to it; the bytes are written as given,
  // CR LF included.
  ASSERT_TRUE(platform::AppendToFileLocked(file, "one\r\n"));
  ASSERT_TRUE(platform::AppendToFileLocked(file, "two\r\n"));
  EXPECT_EQ(testsupport::ReadFileBytes(file), "one\r\ntwo\r\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The expected mode is 0644 minus the process umask. The umask can only be read by setting it,
  // so the lambda sets 0 and then puts the old mask back.
  EXPECT_EQ(st.st_mode & 0777, 0644 & ~[] { mode_t m = umask(0); umask(m); return m; }());
}

TEST(AppendToFileLocked, FailsWithReasonWhenLockedOrUnopenable) {
  testsupport::TempDir dir;
  const std::string file = dir.file("a.log");
  testsupport::WriteFileBytes(file, "kept\n");
  int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so this lock blocks the function's own open
  // even in the same process. The call returns false with a reason instead of waiting.
  ASSERT_EQ(flock(fd, LOCK_EX), 0);

  std::string error;
  EXPECT_FALSE(platform::AppendToFileLocked(file, "x\n", &error));
  EXPECT_NE(error.find("lock"), std::string::npos) << error;
  close(fd);
  EXPECT_EQ(testsupport::ReadFileBytes(file), "kept\n");

  // A directory and a path inside a missing folder both fail to open.
  EXPECT_FALSE(platform::AppendToFileLocked(dir.path(), "x\n", &error));  // a folder
  EXPECT_FALSE(platform::AppendToFileLocked(dir.file("missing/a.log"), "x\n", &error));
}

TEST(AppendToFileLocked, LinesOfSeveralProcessesNeverMix) {
  testsupport::TempDir dir;
  const std::string file = dir.file("shared.log");
  constexpr int kProcesses = 3, kLines = 300;
  const std::string body(2000, 'x');  // longer than a pipe-sized write
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child retries until 300 appends succeed, because a call can fail while another process
      // holds the lock.
      int written = 0;
      while (written < kLines)
        if (platform::AppendToFileLocked(file, std::to_string(p) + body + "\r\n")) ++written;
      // _exit skips the test framework and static destructors that the child inherited from the
      // parent.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string content = testsupport::ReadFileBytes(file);
  size_t start = 0, lines = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    // Each line must be one process digit plus the 2000-byte body; any interleaved bytes would
    // change the length or the content.
    ASSERT_EQ(end - start, 1 + body.size());
    ASSERT_EQ(content.compare(start + 1, body.size(), body), 0);
    start = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kProcesses * kLines));
}

TEST(MoveFileNoReplace, MovesButNeverReplaces) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.file("current"), "current");
  testsupport::WriteFileBytes(dir.file("taken"), "taken");

  std::string error;
  // The refused move must leave both files with their own contents and set an error text.
  EXPECT_FALSE(platform::MoveFileNoReplace(dir.file("current"), dir.file("taken"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("current")), "current");
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("taken")), "taken");

  // A move to a free name removes the source, and a missing source fails.
  EXPECT_TRUE(platform::MoveFileNoReplace(dir.file("current"), dir.file("free")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("current")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.file("free")), "current");

  EXPECT_FALSE(platform::MoveFileNoReplace(dir.file("missing"), dir.file("other")));
}

TEST(SystemInfo, MachineUserProcessAndThread) {
  const std::string name = platform::GetLocalComputerName();
  // The computer name is at most 15 characters, has no dot, and must be a prefix of gethostname.
  EXPECT_LE(name.size(), 15u);
  EXPECT_EQ(name.find('.'), std::string::npos);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(std::string(host).substr(0, name.size()), name);

  passwd* pw = getpwuid(geteuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(platform::GetProcessUserName(), pw->pw_name);
  EXPECT_EQ(platform::GetCurrentProcessId(), static_cast<uint32_t>(getpid()));

  uint32_t other = 0;
  std::thread([&] { other = platform::GetCurrentThreadId(); }).join();
  EXPECT_NE(other, platform::GetCurrentThreadId());
  // On Linux the first thread's id equals the process id.
  EXPECT_EQ(platform::GetCurrentThreadId(), static_cast<uint32_t>(getpid()));  // main thread

  pid_t child = fork();  // a forked child must not report its parent's thread id
  ASSERT_GE(child, 0);
  // The child's exit status reports whether its thread id equals its own pid, and the parent reads
  // it through waitpid.
  if (child == 0) _exit(platform::GetCurrentThreadId() == static_cast<uint32_t>(getpid()) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The module base name is the test executable's file name, and the directory ends with a '/'.
  EXPECT_EQ(platform::GetModuleBaseName(), "test_platform");
  EXPECT_EQ(platform::GetModuleDirectory().back(), '/');
}

}  // namespace
