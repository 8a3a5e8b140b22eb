// The one walk from "/" under its three policies: where it stops, what it
// reports there, and that nothing on the way is opened for real unless it is
// a folder.
#include "platform/path_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::TWalkStop;

constexpr uid_t kUser = 1000;  // an unprivileged account; the tests run as root

bool SameFile(const struct stat& st, const std::string& path) {
  struct stat other {};
  return lstat(path.c_str(), &other) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

class PathWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
    root = temp.path();
    Dir("safe", 0755);
    Dir("other", 0755);
    Dir("other/target", 0755);
    fs::create_symlink(root + "/other/target", root + "/safe/far");
    ASSERT_EQ(mkfifo((root + "/safe/fifo").c_str(), 0644), 0);
    Dir("user", 0755, kUser);
    Dir("user/inner", 0755);
    Dir("sticky", 01777);
    Dir("sticky/inner", 0755);
    Dir("open", 0777);
  }
  void Dir(const std::string& name, mode_t mode, uid_t owner = 0) {
    const std::string path = root + "/" + name;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  }

  testsupport::TempDir temp;
  std::string root;
};

TEST_F(PathWalkTest, StopsWhereThePolicySaysAndNamesTheComponent) {
  const platform::TPathWalkPolicy lenient{false, true, true};
  const platform::TPathWalkPolicy trusting{true, true, true};
  const platform::TPathWalkPolicy strict{true, false, false};
  struct {
    const char* title;
    platform::TPathWalkPolicy policy;
    std::string path;  // below the fixture
    TWalkStop stop;
    std::string at;  // the path reported, below the fixture
  } cases[] = {
      {"a user's folder, unchecked", lenient, "/user/inner", TWalkStop::None, "/user/inner"},
      {"a user's folder, checked", trusting, "/user/inner", TWalkStop::UntrustedFolder, "/user"},
      {"a folder anyone can write", trusting, "/open", TWalkStop::UntrustedFolder, "/open"},
      {"a sticky folder passes", strict, "/sticky/inner", TWalkStop::None, "/sticky/inner"},
      {"a followed link is walked as its target", trusting, "/safe/far", TWalkStop::None,
       "/other/target"},
      {"no link followed", strict, "/safe/far", TWalkStop::UntrustedLink, "/safe/far"},
      {"\"..\" goes back from the link's target", lenient, "/safe/far/..", TWalkStop::None,
       "/other"},
      {"\"..\" refused", strict, "/safe/../other", TWalkStop::DotDot, "/safe/.."},
      {"a FIFO is not waited on", lenient, "/safe/fifo/x", TWalkStop::NotAFolder, "/safe/fifo"},
      {"missing", strict, "/safe/none/x", TWalkStop::SystemError, "/safe/none"},
  };
  alarm(30);  // a walk that opened the FIFO for real would hang here
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const platform::TPathWalk walk = platform::WalkPath(root + c.path, c.policy);
    EXPECT_EQ(walk.stop, c.stop);
    EXPECT_EQ(walk.path, root + c.at);
    EXPECT_EQ(walk.folder.Valid(), c.stop == TWalkStop::None);
    EXPECT_EQ(walk.error, c.stop == TWalkStop::SystemError ? ENOENT : 0);
    if (c.stop == TWalkStop::SystemError || c.stop == TWalkStop::DotDot) continue;
    // What is reported is what the path names and the folder holding it.
    EXPECT_TRUE(SameFile(walk.entry, root + c.at));
    EXPECT_TRUE(SameFile(walk.holder, fs::path(root + c.at).parent_path().string()));
  }
  alarm(0);
}

}  // namespace
