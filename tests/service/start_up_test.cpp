// The platform steps of the service's start-up: its settings folder gets
// mode 0755 whatever the umask, and a failure to create it comes back with
// the reason instead of being dropped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/files/folder_create.h"
#include "platform/files/process_limits.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

TEST(StartUp, SettingsFolderGetsItsModeWhateverTheUmask) {
  testsupport::TempDir temp;
  const std::string folder = temp.file("a/b/Purgeway/");
  mode_t old = umask(0002);  // would leave it group-writable, and so refused
  const platform::TTrustedFolder made = platform::CreateTrustedFolder(folder, 0755);
  umask(old);
  EXPECT_TRUE(made.folder.Valid()) << made.reason;
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // An existing folder keeps the mode an administrator gave it.
  chmod(folder.c_str(), 0700);
  EXPECT_TRUE(platform::CreateTrustedFolder(folder, 0755).folder.Valid());
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST(StartUp, SettingsFolderFailureComesBackWithTheReason) {
  testsupport::TempDir temp;
  testsupport::WriteFileBytes(temp.file("file"), "in the way");
  struct {
    std::string folder;
    std::string reason;
  } cases[] = {
      {temp.file("file/Purgeway/"), temp.file("file") + " is not a folder"},
      {temp.file("file"), temp.file("file") + " is not a folder"},
      {"", "not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const platform::TTrustedFolder made = platform::CreateTrustedFolder(c.folder, 0755);
    EXPECT_FALSE(made.folder.Valid());
    EXPECT_FALSE(made.refused);
    EXPECT_EQ(made.reason, c.reason);
  }
}

TEST(StartUp, OpenFileLimitIsRaisedToTheHardLimit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit lowered = before;
  lowered.rlim_cur = before.rlim_max > 64 ? 64 : before.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_TRUE(platform::RaiseOpenFileLimit());
  rlimit after{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace servicetest
