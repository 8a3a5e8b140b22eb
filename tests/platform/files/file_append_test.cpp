// Appending whole lines under a lock, moving without replacing, and the
// machine, user and thread facts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/fd_handle.h"
#include "platform/files/file_append.h"
#include "platform/service/system_info.h"
#include "support/file_plants.h"
#include "support/temp_dir.h"

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A temporary folder and its descriptor, the way the log writer holds its
// log folder, and the writers' lock it appends under.
struct Folder {
  testsupport::TempDir dir;
  platform::TFdHandle fd{open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  platform::TWritersLock lock;

  platform::TAppendResult Append(const std::string& name, const std::string& bytes,
                                 std::string* error = nullptr) {
    return platform::AppendToFileLocked(fd.Fd(), lock, name, bytes, error);
  }
  std::string LockFile() const { return dir.file(platform::kWritersLockName); }
};

constexpr auto kWritten = platform::TAppendResult::Written;

TEST(AppendToFileLocked, CreatesOwnerOnlyThenAppendsAndNarrowsAnOlderFile) {
  Folder f;
  const std::string file = f.dir.file("a.log");
  ASSERT_EQ(f.Append("a.log", "one\r\n"), kWritten);
  ASSERT_EQ(f.Append("a.log", "two\r\n"), kWritten);
  EXPECT_EQ(testsupport::ReadFileBytes(file), "one\r\ntwo\r\n");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(f.LockFile()), 0600u);
  EXPECT_EQ(testsupport::ReadFileBytes(f.LockFile()), "");

  const std::string older = f.dir.file("older.log");  // as earlier versions made them
  testsupport::WriteFileBytes(older, "old\r\n");
  ASSERT_EQ(chmod(older.c_str(), 0644), 0);
  ASSERT_EQ(f.Append("older.log", "new\r\n"), kWritten);
  EXPECT_EQ(ModeOf(older), 0600u);
  EXPECT_EQ(testsupport::ReadFileBytes(older), "old\r\nnew\r\n");
}

// Whatever is planted under the log file's name or the writers' lock
// file's, the append is refused (not worth another attempt) and nothing
// outside the name is touched.
TEST(AppendToFileLocked, RefusesLinksAndWhatIsNotItsOwnRegularFile) {
  Folder f;
  const std::string target = f.dir.file("target");
  const std::string name = f.dir.file("today.log");
  const std::string lockName = f.LockFile();
  constexpr auto kRefused = platform::TAppendResult::Refused;
  constexpr auto kLockRefused = platform::TAppendResult::LockRefused;
  struct Case {
    const char* what;
    std::function<bool()> plant;  // false: cannot be set up here, skip
    std::string logName;
    const char* reason;
    platform::TAppendResult result = kRefused;
  } cases[] = {
      {"link to a file", [&] { return symlink(target.c_str(), name.c_str()) == 0; }, "today.log",
       "a symbolic link"},
      {"dangling link", [&] { return symlink(f.dir.file("nowhere").c_str(), name.c_str()) == 0; },
       "today.log", "a symbolic link"},
      {"hard link", [&] { return link(target.c_str(), name.c_str()) == 0; }, "today.log",
       "2 links"},
      {"fifo", [&] { return mkfifo(name.c_str(), 0600) == 0; }, "today.log", "not a regular file"},
      {"directory", [&] { return mkdir(name.c_str(), 0700) == 0; }, "today.log",
       "not a regular file"},
      {"socket", [&] { return testsupport::BindSocket(name); }, "today.log", "not a regular file"},
      {"file of another user",
       [&] {
         testsupport::WriteFileBytes(name, "theirs\r\n");
         return geteuid() == 0 && chown(name.c_str(), 65534, 65534) == 0;
       },
       "today.log", "owned by uid 65534"},
      {"a path through a link, not a name",
       [&] { return symlink(f.dir.path().c_str(), name.c_str()) == 0; }, "today.log/target",
       "a path, not a name"},
      {"the writers' lock file as a log", [] { return true; }, platform::kWritersLockName,
       "the writers' lock file"},
      {"lock file: link to a file", [&] { return symlink(target.c_str(), lockName.c_str()) == 0; },
       "today.log", "a symbolic link", kLockRefused},
      {"lock file: dangling link",
       [&] { return symlink(f.dir.file("nowhere").c_str(), lockName.c_str()) == 0; }, "today.log",
       "a symbolic link", kLockRefused},
      {"lock file: hard link", [&] { return link(target.c_str(), lockName.c_str()) == 0; },
       "today.log", "2 links", kLockRefused},
      {"lock file: fifo", [&] { return mkfifo(lockName.c_str(), 0600) == 0; }, "today.log",
       "not a regular file", kLockRefused},
      {"lock file: directory", [&] { return mkdir(lockName.c_str(), 0700) == 0; }, "today.log",
       "not a regular file", kLockRefused},
      {"lock file of another user",
       [&] {
         testsupport::WriteFileBytes(lockName, "");
         return geteuid() == 0 && chown(lockName.c_str(), 65534, 65534) == 0;
       },
       "today.log", "owned by uid 65534", kLockRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(name);
    std::filesystem::remove_all(lockName);
    std::filesystem::remove(f.dir.file("nowhere"));
    testsupport::WriteFileBytes(target, "secret\n");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    if (!c.plant()) continue;
    std::string error;
    EXPECT_EQ(f.Append(c.logName, "planted\r\n", &error), c.result);
    EXPECT_EQ(error, c.reason);
    EXPECT_EQ(testsupport::ReadFileBytes(target), "secret\n");
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("nowhere")));
    EXPECT_EQ(ModeOf(target), 0600u);
    if (c.result == kLockRefused) {
      EXPECT_FALSE(std::filesystem::exists(name));
    }
  }
}

// A reader (a tail, a grep, a log shipper) that opened an older log file
// while others could still read it (0644, as earlier versions made them)
// and holds any lock on it: no line waits for it, let alone is lost.
TEST(AppendToFileLocked, AReadersLockOnALogFileStopsNoLine) {
  for (const testsupport::TReaderLock kind :
       {testsupport::TReaderLock::FlockShared, testsupport::TReaderLock::FlockExclusive,
        testsupport::TReaderLock::PosixRead, testsupport::TReaderLock::OfdRead}) {
    SCOPED_TRACE(testsupport::ReaderLockName(kind));
    Folder f;
    const std::string file = f.dir.file("older.log");
    testsupport::WriteFileBytes(file, "old\r\n");
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    testsupport::TLockingReader reader(file, {kind});
    ASSERT_TRUE(reader.Holding());
    std::string expected = "old\r\n";
    for (int i = 0; i < 5; ++i) {
      const std::string line = "line " + std::to_string(i) + "\r\n";
      std::string error;
      EXPECT_EQ(f.Append("older.log", line, &error), kWritten) << error;
      expected += line;
    }
    EXPECT_EQ(testsupport::ReadFileBytes(file), expected);
    EXPECT_EQ(ModeOf(file), 0600u);  // nobody opens it again
  }
}

// The lock that writers take is on a file no other user can open: a new
// one is 0600, an older one that others could open is narrowed.
TEST(AppendToFileLocked, NoOtherUserCanOpenTheWritersLockFile) {
  Folder f;
  ASSERT_EQ(chmod(f.dir.path().c_str(), 0755), 0);
  testsupport::WriteFileBytes(f.LockFile(), "");
  ASSERT_EQ(chmod(f.LockFile().c_str(), 0644), 0);
  ASSERT_EQ(f.Append("a.log", "one\r\n"), kWritten);
  EXPECT_EQ(ModeOf(f.LockFile()), 0600u);

  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const bool shut = open(f.LockFile().c_str(), O_RDONLY) < 0 && errno == EACCES &&
                      open(f.dir.file("a.log").c_str(), O_RDONLY) < 0 && errno == EACCES;
    _exit(shut ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another user opened them";
}

TEST(AppendToFileLocked, FailsWithReasonWhileAnotherWriterHoldsTheLock) {
  Folder f;
  const std::string file = f.dir.file("a.log");
  testsupport::WriteFileBytes(file, "kept\r\n");
  const int writer = testsupport::HoldWritersLock(f.dir.path());
  ASSERT_GE(writer, 0);

  std::string error;
  EXPECT_EQ(f.Append("a.log", "x\r\n", &error), platform::TAppendResult::Failed);
  EXPECT_EQ(error, "lock: Resource temporarily unavailable");
  close(writer);
  EXPECT_EQ(testsupport::ReadFileBytes(file), "kept\r\n");
  EXPECT_EQ(f.Append("a.log", "x\r\n"), kWritten);
}

// The lock file's descriptor is kept between lines, yet the lock is always
// taken on the file that the folder written to holds under the name now:
// the one another writer takes. Removed or replaced, or another folder
// given (the log folder looked up again after a rename), it is opened anew.
TEST(AppendToFileLocked, TheLockFollowsTheFolderWrittenTo) {
  testsupport::TempDir dir;
  const std::string logs = dir.file("logs"), moved = dir.file("moved");
  ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
  platform::TFdHandle first(open(logs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  platform::TWritersLock lock;
  const auto append = [&](const platform::TFdHandle& folder, std::string* error = nullptr) {
    return platform::AppendToFileLocked(folder.Fd(), lock, "a.log", "x\r\n", error);
  };
  const auto heldElsewhere = [&](const platform::TFdHandle& folder, const std::string& path) {
    const int other = testsupport::HoldWritersLock(path);
    EXPECT_GE(other, 0) << path;
    std::string error;
    const platform::TAppendResult result = append(folder, &error);
    close(other);
    EXPECT_EQ(result, platform::TAppendResult::Failed) << error;
  };
  ASSERT_EQ(append(first), kWritten);
  const std::string lockFile = logs + "/" + platform::kWritersLockName;

  ASSERT_EQ(unlink(lockFile.c_str()), 0);  // removed
  ASSERT_EQ(append(first), kWritten);
  heldElsewhere(first, logs);

  ASSERT_EQ(rename(lockFile.c_str(), (logs + "/aside").c_str()), 0);  // replaced
  testsupport::WriteFileBytes(lockFile, "");
  ASSERT_EQ(chmod(lockFile.c_str(), 0600), 0);
  heldElsewhere(first, logs);

  ASSERT_EQ(rename(logs.c_str(), moved.c_str()), 0);  // a new folder at the path
  ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
  platform::TFdHandle second(open(logs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_EQ(append(second), kWritten);
  heldElsewhere(second, logs);
  const int inMoved = testsupport::HoldWritersLock(moved);  // no longer this folder's lock
  EXPECT_EQ(append(second), kWritten);
  close(inMoved);
  EXPECT_EQ(testsupport::ReadFileBytes(logs + "/a.log"), "x\r\nx\r\n");
}

// A process forked while its parent writes a line must not share the
// parent's lock: on a descriptor the two share, the child's lock would
// simply be granted.
struct ForkInMidLine {
  static inline platform::TWritersLock* lock = nullptr;
  static inline int folder = -1;
  static inline int childResult = -1;
  static ssize_t Call(int fd, const void* buf, size_t count) {
    platform::SetWriteCall(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      std::string error;
      const platform::TAppendResult result =
          platform::AppendToFileLocked(folder, *lock, "a.log", "child\r\n", &error);
      _exit(result == platform::TAppendResult::Failed && error.rfind("lock: ", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    childResult = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return write(fd, buf, count);
  }
};

TEST(AppendToFileLocked, AForkedChildTakesTheLockOnItsOwn) {
  Folder f;
  ASSERT_EQ(f.Append("a.log", "one\r\n"), kWritten);  // the lock file is open now
  ForkInMidLine::lock = &f.lock;
  ForkInMidLine::folder = f.fd.Fd();
  platform::SetWriteCall(&ForkInMidLine::Call);
  EXPECT_EQ(f.Append("a.log", "two\r\n"), kWritten);
  platform::SetWriteCall(nullptr);
  EXPECT_EQ(ForkInMidLine::childResult, 0) << "the child wrote while the parent held the lock";
  EXPECT_EQ(testsupport::ReadFileBytes(f.dir.file("a.log")), "one\r\ntwo\r\n");
}

// A folder removed after it was opened: nothing can be made in it, and the
// caller learns that the folder is gone rather than that a write failed.
TEST(AppendToFileLocked, ARemovedFolderIsReportedAsGone) {
  testsupport::TempDir dir;
  const std::string sub = dir.file("logs");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  platform::TFdHandle fd(open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(fd.Valid());
  platform::TWritersLock lock;
  ASSERT_EQ(platform::AppendToFileLocked(fd.Fd(), lock, "a.log", "x\r\n"), kWritten);
  std::filesystem::remove_all(sub);
  std::string error;
  EXPECT_EQ(platform::AppendToFileLocked(fd.Fd(), lock, "a.log", "x\r\n", &error),
            platform::TAppendResult::FolderGone);
  EXPECT_FALSE(std::filesystem::exists(sub));
  platform::TWritersLock fresh;
  EXPECT_EQ(platform::AppendToFileLocked(fd.Fd(), fresh, "a.log", "x\r\n", &error),
            platform::TAppendResult::FolderGone);
}

// A writer killed in mid-write leaves bytes after the last line end; the
// next append cuts them off instead of gluing its own line to them. Lines
// that end in a bare LF (a note added with echo) are whole lines and stay.
TEST(AppendToFileLocked, CutsOffOnlyTheBytesAfterTheLastLineEnd) {
  const std::string block(4095, 'y');
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", ""},
      {"one\r\n", "one\r\n"},
      {"one\r\ntwo-fragm", "one\r\n"},
      {"fragment", ""},
      {"one\r\ntwo\r", "one\r\n"},
      {"one\r\ntwo\n", "one\r\ntwo\n"},
      {"one\ntwo\n", "one\ntwo\n"},
      {"one\ntw", "one\n"},
      {"one\r\n" + block + block, "one\r\n"},
      {std::string(100, 'x') + "\n" + block, std::string(100, 'x') + "\n"},
      {std::string(99, 'x') + "\n" + block + "z", std::string(99, 'x') + "\n"},  // a block edge
      {block + "\n" + block, block + "\n"},
  };
  Folder f;
  const std::string file = f.dir.file("a.log");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.substr(0, 20) + " (" + std::to_string(c.before.size()) + " bytes)");
    testsupport::WriteFileBytes(file, c.before);
    ASSERT_EQ(f.Append("a.log", "line\r\n"), kWritten);
    EXPECT_EQ(testsupport::ReadFileBytes(file), c.after + "line\r\n");
  }
}

// The seam of the file layer: a write that fails, or comes up short and
// then fails, leaves no bytes behind.
struct WriteScript {
  static inline int calls = 0;
  static inline std::vector<int> steps;  // per call: -errno, or the bytes to write (0: all)
  static ssize_t Call(int fd, const void* buf, size_t count) {
    const int step = calls < static_cast<int>(steps.size()) ? steps[calls] : 0;
    ++calls;
    if (step < 0) {
      errno = -step;
      return -1;
    }
    return write(fd, buf, step == 0 ? count : std::min(count, static_cast<size_t>(step)));
  }
};

TEST(AppendToFileLocked, AFailedOrShortWriteLeavesNoBytesBehind) {
  struct Case {
    const char* what;
    std::vector<int> steps;
    bool written;
  } cases[] = {
      {"disk full", {-ENOSPC}, false},
      {"short, then disk full", {7, -ENOSPC}, false},
      {"short, short, then input/output error", {3, 5, -EIO}, false},
      {"short, then the rest", {7}, true},
  };
  Folder f;
  const std::string file = f.dir.file("a.log");
  const std::string line = "a line of some length\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFileBytes(file, "before\r\n");
    WriteScript::calls = 0;
    WriteScript::steps = c.steps;
    platform::SetWriteCall(&WriteScript::Call);
    std::string error;
    const platform::TAppendResult result = f.Append("a.log", line, &error);
    EXPECT_EQ(platform::SetWriteCall(nullptr), &WriteScript::Call);
    EXPECT_EQ(result, c.written ? kWritten : platform::TAppendResult::Failed) << error;
    EXPECT_EQ(testsupport::ReadFileBytes(file), c.written ? "before\r\n" + line : "before\r\n");
    if (!c.written) {
      EXPECT_EQ(error.rfind("write: ", 0), 0u) << error;
      ASSERT_EQ(f.Append("a.log", "after\r\n"), kWritten);  // the disk has room again
      EXPECT_EQ(testsupport::ReadFileBytes(file), "before\r\nafter\r\n");
    }
  }
}

TEST(AppendToFileLocked, LinesOfSeveralProcessesNeverMix) {
  Folder f;
  const std::string file = f.dir.file("shared.log");
  constexpr int kProcesses = 3, kLines = 300;
  const std::string body(2000, 'x');  // longer than a pipe-sized write
  // The children inherit a lock whose file is open already.
  ASSERT_EQ(f.Append("shared.log", "p" + body + "\r\n"), kWritten);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int written = 0;
      while (written < kLines)
        if (f.Append("shared.log", std::to_string(p) + body + "\r\n") == kWritten) ++written;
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
    ASSERT_EQ(end - start, 1 + body.size());
    ASSERT_EQ(content.compare(start + 1, body.size(), body), 0);
    start = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, static_cast<size_t>(kProcesses * kLines) + 1);
}

// The text of line aSeq of writer aGen: "gen:seq:" and 10 to 3000 letters
// that follow from both, so a reader can tell a whole line from a torn one.
std::string KillTestLine(int aGen, int aSeq) {
  const int length = 10 + static_cast<int>((aGen * 1000003LL + aSeq * 7919LL) % 2991);
  std::string line = std::to_string(aGen) + ":" + std::to_string(aSeq) + ":";
  for (int i = 0; i < length; ++i) line += static_cast<char>('a' + (aGen * 31 + aSeq * 7 + i) % 26);
  return line;
}

// Three writers, one of them SIGKILLed every few milliseconds and replaced:
// every line in the file is whole, and every line whose append returned is
// there. (bench/bench_log_kill_stress does the same for a minute.)
TEST(AppendToFileLocked, WritersKilledInMidLineLeaveOnlyWholeLines) {
  Folder f;
  const std::string file = f.dir.file("shared.log");
  const int report = open(f.dir.file("report").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
  ASSERT_GE(report, 0);
  auto start = [&](int gen) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int seq = 0;; ++seq) {
        if (f.Append("shared.log", KillTestLine(gen, seq) + "\r\n") != kWritten) continue;
        char entry[32];
        const int n = snprintf(entry, sizeof entry, "%d:%d\n", gen, seq);
        if (write(report, entry, static_cast<size_t>(n)) != n) _exit(1);
      }
    }
    return pid;
  };
  pid_t writers[3];
  int gen = 0;
  for (pid_t& w : writers) w = start(gen++);
  for (int kill_no = 0; kill_no < 60; ++kill_no) {
    usleep(static_cast<useconds_t>(5000 + (kill_no * 7919) % 15000));
    pid_t& victim = writers[kill_no % 3];
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
    victim = start(gen++);
  }
  for (pid_t w : writers) {
    kill(w, SIGKILL);
    waitpid(w, nullptr, 0);
  }
  close(report);
  // The last kill may have cut a line short with no writer left to cut the
  // fragment off: the next append does, as it would in the service.
  ASSERT_EQ(f.Append("shared.log", KillTestLine(gen, 0) + "\r\n"), kWritten);

  const std::string content = testsupport::ReadFileBytes(file);
  std::set<std::string> present;
  size_t pos = 0;
  while (pos < content.size()) {
    const size_t end = content.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos) << "the file ends inside a line";
    const std::string line = content.substr(pos, end - pos);
    const size_t colon1 = line.find(':'), colon2 = line.find(':', colon1 + 1);
    ASSERT_NE(colon2, std::string::npos) << line.substr(0, 40);
    const std::string id = line.substr(0, colon2);
    ASSERT_EQ(line, KillTestLine(std::stoi(line.substr(0, colon1)),
                                 std::stoi(line.substr(colon1 + 1, colon2 - colon1 - 1))))
        << "torn line " << id;
    EXPECT_TRUE(present.insert(id).second) << "twice: " << id;
    pos = end + 2;
  }
  std::istringstream returned(testsupport::ReadFileBytes(f.dir.file("report")));
  size_t reported = 0;
  for (std::string id; std::getline(returned, id); ++reported)
    EXPECT_TRUE(present.count(id)) << "lost: " << id;
  EXPECT_GT(reported, 100u);
}

TEST(MoveFileNoReplace, MovesButNeverReplaces) {
  Folder f;
  testsupport::WriteFileBytes(f.dir.file("current"), "current");
  testsupport::WriteFileBytes(f.dir.file("taken"), "taken");

  std::string error;
  EXPECT_FALSE(platform::MoveFileNoReplace(f.fd.Fd(), "current", "taken", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(testsupport::ReadFileBytes(f.dir.file("current")), "current");
  EXPECT_EQ(testsupport::ReadFileBytes(f.dir.file("taken")), "taken");

  EXPECT_TRUE(platform::MoveFileNoReplace(f.fd.Fd(), "current", "free"));
  EXPECT_FALSE(std::filesystem::exists(f.dir.file("current")));
  EXPECT_EQ(testsupport::ReadFileBytes(f.dir.file("free")), "current");
  EXPECT_TRUE(platform::NameExistsAt(f.fd.Fd(), "free"));
  EXPECT_FALSE(platform::NameExistsAt(f.fd.Fd(), "current"));

  EXPECT_FALSE(platform::MoveFileNoReplace(f.fd.Fd(), "missing", "other"));
  // Names only: a path could lead through a link out of the folder.
  ASSERT_EQ(mkdir(f.dir.file("sub").c_str(), 0700), 0);
  EXPECT_FALSE(platform::MoveFileNoReplace(f.fd.Fd(), "free", "sub/free"));
  EXPECT_TRUE(std::filesystem::exists(f.dir.file("free")));
}

TEST(SystemInfo, MachineUserProcessAndThread) {
  const std::string name = platform::GetLocalComputerName();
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
  EXPECT_EQ(platform::GetCurrentThreadId(), static_cast<uint32_t>(getpid()));  // main thread

  pid_t child = fork();  // a forked child must not report its parent's thread id
  ASSERT_GE(child, 0);
  if (child == 0) _exit(platform::GetCurrentThreadId() == static_cast<uint32_t>(getpid()) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(platform::GetModuleBaseName(), "test_platform");
  EXPECT_EQ(platform::GetModuleDirectory().back(), '/');
}

}  // namespace
