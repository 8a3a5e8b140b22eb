// The folders root keeps its own files in (settings, logs): walked from "/"
// and created one component at a time, so that another user who owns a
// folder on the path cannot steer root into a folder of that user's choice.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/files/folder_create.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 1000;  // "another user"

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(CreateTrustedFolder, CreatesEachMissingFolderWithTheModeWhateverTheUmask) {
  testsupport::TempDir temp;
  const mode_t old = umask(0077);
  const platform::TTrustedFolder made = platform::CreateTrustedFolder(temp.file("a/b/logs"), 0755);
  umask(old);
  ASSERT_TRUE(made.folder.Valid()) << made.reason;
  for (const char* folder : {"a", "a/b", "a/b/logs"}) EXPECT_EQ(ModeOf(temp.file(folder)), 0755u);
  struct stat viaFd {
  }, viaPath{};
  ASSERT_EQ(fstat(made.folder.Fd(), &viaFd), 0);
  ASSERT_EQ(stat(temp.file("a/b/logs").c_str(), &viaPath), 0);
  EXPECT_EQ(viaFd.st_ino, viaPath.st_ino);
}

// Each attack as another user, against the folder <temp>/user/logs or one
// above it: refused, and nothing is made where the user pointed.
TEST(CreateTrustedFolder, RefusesWhatAnotherUserCanChange) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  testsupport::TempDir temp;
  const std::string user = temp.file("user");
  const std::string rootOnly = temp.file("root-only");
  const auto own = [](const std::string& path) {
    ASSERT_EQ(lchown(path.c_str(), kUser, kUser), 0) << path;
  };
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::string folder;
    std::string reason;
  } cases[] = {
      {"a link to a root-only folder in the user's folder",
       [&] {
         fs::create_directory(user);
         own(user);
         fs::create_directory_symlink(rootOnly, user + "/logs");
         own(user + "/logs");
       },
       user + "/logs/", user + " is owned by uid 1000"},
      {"the user's folder above, no link",
       [&] {
         fs::create_directory(user);
         own(user);
       },
       user + "/logs/", user + " is owned by uid 1000"},
      {"the log folder is the user's",
       [&] {
         fs::create_directories(user + "/logs");
         own(user + "/logs");
       },
       user + "/logs/", "owned by uid 1000"},
      {"the log folder is writable by others",
       [&] {
         fs::create_directories(user + "/logs");
         ASSERT_EQ(chmod((user + "/logs").c_str(), 0777), 0);
       },
       user + "/logs/", "writable by group or others"},
      {"sticky does not help the log folder itself",
       [&] {
         fs::create_directories(user + "/logs");
         ASSERT_EQ(chmod((user + "/logs").c_str(), 01777), 0);
       },
       user + "/logs/", "writable by group or others"},
      {"a folder above writable by the group",
       [&] {
         fs::create_directory(user);
         ASSERT_EQ(chmod(user.c_str(), 0775), 0);
       },
       user + "/logs/", user + " is writable by group or others"},
      {"a link of the user's in a root folder",
       [&] {
         fs::create_directory(user);
         fs::create_directory_symlink(rootOnly, user + "/logs");
         own(user + "/logs");
       },
       user + "/logs/", user + "/logs is a link of uid 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(user);
    fs::remove_all(rootOnly);
    fs::create_directory(rootOnly);
    ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
    c.setUp();
    const platform::TTrustedFolder made = platform::CreateTrustedFolder(c.folder, 0755);
    EXPECT_FALSE(made.folder.Valid());
    EXPECT_TRUE(made.refused);
    EXPECT_EQ(made.reason, c.reason);
    EXPECT_TRUE(fs::is_empty(rootOnly));
  }
}

// Allowed: a sticky folder above (as /tmp), and a link root placed in a
// folder only root may write (as /var/run -> /run).
TEST(CreateTrustedFolder, AcceptsStickyFoldersAboveAndRootsOwnLinks) {
  testsupport::TempDir temp;
  ASSERT_EQ(mkdir(temp.file("sticky").c_str(), 01777), 0);
  ASSERT_EQ(chmod(temp.file("sticky").c_str(), 01777), 0);
  ASSERT_EQ(mkdir(temp.file("real").c_str(), 0755), 0);
  fs::create_directory_symlink(temp.file("real"), temp.file("run"));
  for (const std::string& folder : {temp.file("sticky/logs"), temp.file("run/logs")}) {
    SCOPED_TRACE(folder);
    const platform::TTrustedFolder made = platform::CreateTrustedFolder(folder, 0755);
    EXPECT_TRUE(made.folder.Valid()) << made.reason;
  }
  EXPECT_TRUE(fs::is_directory(temp.file("real/logs")));
}

}  // namespace
