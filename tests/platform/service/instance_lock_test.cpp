// The lock that keeps a second service off a settings folder: the holder is
// named, the lock goes with its holder, and nothing planted under the lock
// file's name is followed, locked or written.
#include "platform/service/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "tests/support/file_plants.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::TInstanceLock;

struct TLockFolder {
  testsupport::TempDir temp;
  platform::TFdHandle folder{open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  std::string lockFile = temp.file("Purgewaysvr.lock");
  TInstanceLock Take() { return platform::TakeInstanceLock(folder.Fd(), "Purgewaysvr.lock"); }
};

TEST(InstanceLock, SecondTakerFindsTheHolderUntilItLetsGo) {
  TLockFolder f;
  TInstanceLock first = f.Take();
  ASSERT_EQ(first.state, TInstanceLock::Taken) << first.reason;
  EXPECT_EQ(first.reason, "");
  struct stat st {};
  ASSERT_EQ(stat(f.lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(testsupport::ReadFileBytes(f.lockFile), std::to_string(getpid()) + "\n");

  // flock conflicts between two opens of the file, in one process as in two.
  TInstanceLock second = f.Take();
  EXPECT_EQ(second.state, TInstanceLock::Held);
  EXPECT_EQ(second.holder, getpid());
  EXPECT_FALSE(second.file.Valid());
  // The holder's pid is not overwritten by the one that was turned away.
  EXPECT_EQ(testsupport::ReadFileBytes(f.lockFile), std::to_string(getpid()) + "\n");

  // Closing is all it takes to let go: nothing stale stays behind. A longer
  // pid left by an earlier holder is cut to the new one.
  first.file.Close();
  testsupport::WriteFileBytes(f.lockFile, "123456789012\n");
  TInstanceLock again = f.Take();
  EXPECT_EQ(again.state, TInstanceLock::Taken) << again.reason;
  EXPECT_EQ(testsupport::ReadFileBytes(f.lockFile), std::to_string(getpid()) + "\n");
}

// A lock file of ours that others could open could be locked by them: its
// group and other bits go before the lock is taken.
TEST(InstanceLock, OlderFileOpenToOthersIsNarrowed) {
  TLockFolder f;
  testsupport::WriteFileBytes(f.lockFile, "");
  chmod(f.lockFile.c_str(), 0644);
  ASSERT_EQ(f.Take().state, TInstanceLock::Taken);
  struct stat st {};
  ASSERT_EQ(stat(f.lockFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(InstanceLock, PlantedNameIsRefusedAndLeftAsItIs) {
  TLockFolder f;
  const std::string elsewhere = f.temp.file("elsewhere");
  const struct {
    const char* name;
    std::function<bool()> plant;  // false: cannot be planted here
    std::string reason;
  } cases[] = {
      {"link to a file",
       [&] {
         testsupport::WriteFileBytes(elsewhere, "keep");
         return symlink(elsewhere.c_str(), f.lockFile.c_str()) == 0;
       },
       "a symbolic link"},
      {"dangling link", [&] { return symlink(elsewhere.c_str(), f.lockFile.c_str()) == 0; },
       "a symbolic link"},
      {"FIFO", [&] { return mkfifo(f.lockFile.c_str(), 0600) == 0; }, "not a regular file"},
      {"folder", [&] { return mkdir(f.lockFile.c_str(), 0700) == 0; }, "not a regular file"},
      {"socket", [&] { return testsupport::BindSocket(f.lockFile); }, "not a regular file"},
      {"hard link",
       [&] {
         testsupport::WriteFileBytes(elsewhere, "keep");
         return link(elsewhere.c_str(), f.lockFile.c_str()) == 0;
       },
       "2 links"},
      {"another user's file",
       [&] {
         testsupport::WriteFileBytes(f.lockFile, "keep");
         return geteuid() == 0 && chown(f.lockFile.c_str(), 65534, 65534) == 0;
       },
       "owned by uid 65534"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    fs::remove_all(f.lockFile, ec);
    fs::remove(elsewhere, ec);
    if (!c.plant()) {
      std::cout << "skipped: cannot plant a " << c.name << " here\n";
      continue;
    }
    struct stat before {};
    ASSERT_EQ(lstat(f.lockFile.c_str(), &before), 0);
    TInstanceLock lock = f.Take();
    EXPECT_EQ(lock.state, TInstanceLock::Refused);
    EXPECT_EQ(lock.reason, c.reason);
    EXPECT_FALSE(lock.file.Valid());
    struct stat after {};
    ASSERT_EQ(lstat(f.lockFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    // What a link leads to is neither made nor written.
    if (fs::exists(elsewhere)) {
      EXPECT_EQ(testsupport::ReadFileBytes(elsewhere), "keep");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(elsewhere)));
    }
  }
}

}  // namespace
