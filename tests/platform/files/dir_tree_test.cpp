// The walk's tree of folders holds a few handles whatever the depth, finds
// every folder again from the nearest one it holds, and refuses one that was
// swapped on the way.
#include "platform/files/dir_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::TDirHandle;
using platform::TDirTree;

int OpenDescriptors() {
  int count = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) count += e->d_name[0] != '.';
    closedir(d);
  }
  return count - 1;  // the listing's own
}

TDirHandle OpenRoot(const std::string& path) {
  return TDirHandle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A chain of `depth` folders "c" below `top`, made one level at a time.
void MakeChain(const std::string& top, int depth) {
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < depth && fd >= 0; ++level) {
    mkdirat(fd, "c", 0755);
    int next = openat(fd, "c", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  if (fd >= 0) close(fd);
}

// Walks the chain below the tree's root as the collection does, recording
// and keeping each folder; returns the indexes from the top down.
std::vector<int> WalkChain(TDirTree& tree, int root, int depth, int& peak) {
  std::vector<int> levels;
  int above = root;
  for (int level = 0; level < depth; ++level) {
    const TDirHandle* parent = tree.Open(above);
    EXPECT_NE(parent, nullptr) << level;
    if (!parent) break;
    TDirHandle child = platform::OpenSubdirectory(*parent, "c");
    platform::TEntryInfo info;
    EXPECT_TRUE(platform::StatHandle(child, info)) << level;
    above = tree.AddChild(above, "c", info.dev, info.ino);
    tree.Hold(above, std::move(child));
    levels.push_back(above);
    peak = std::max(peak, OpenDescriptors());
  }
  return levels;
}

TEST(DirTree, HoldsFewHandlesWhateverTheDepthAndRefusesASwappedFolder) {
  testsupport::TempDir temp;
  constexpr int kDepth = 200;
  MakeChain(temp.path(), kDepth);
  const int before = OpenDescriptors();
  TDirTree tree;
  int root = tree.AddRoot(temp.path(), OpenRoot(temp.path()));
  ASSERT_LE(tree.HandleLimit(), TDirTree::kMaxHandles - 2);
  int peak = before;
  std::vector<int> levels = WalkChain(tree, root, kDepth, peak);
  ASSERT_EQ(levels.size(), static_cast<size_t>(kDepth));
  // The root's, and the one being opened next to those kept.
  EXPECT_LE(peak - before, tree.HandleLimit() + 2);

  // Every folder is found again, from the top down and from the bottom up.
  tree.Release();
  EXPECT_EQ(OpenDescriptors() - before, 1);
  for (int i : {kDepth - 1, 0, kDepth / 2, kDepth - 1}) {
    const TDirHandle* handle = tree.Open(levels[i]);
    ASSERT_NE(handle, nullptr) << i;
    platform::TEntryInfo info;
    ASSERT_TRUE(platform::StatHandle(*handle, info));
    std::string path = temp.path();
    for (int l = 0; l <= i; ++l) path += "/c";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(info.ino, st.st_ino) << i;
    EXPECT_LE(OpenDescriptors() - before, tree.HandleLimit() + 1);
  }

  // Level 10 swapped for a folder of the same name: nothing below it is
  // reached through the new one.
  std::string tenth = temp.path();
  for (int l = 0; l <= 10; ++l) tenth += "/c";
  fs::rename(tenth, temp.file("moved"));
  fs::create_directories(tenth + "/c/c");
  tree.Release();
  errno = 0;
  EXPECT_EQ(tree.Open(levels[kDepth - 1]), nullptr);
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(tree.Failed(), levels[10]);
  EXPECT_NE(tree.Open(levels[9]), nullptr);
  EXPECT_EQ(tree.Open(levels[11]), nullptr);
  EXPECT_EQ(tree.Failed(), levels[10]);
}

TEST(DirTree, KeepsAtMostAQuarterOfTheFileLimit) {
  testsupport::TempDir temp;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct {
    rlim_t soft;
    int kept;
  } cases[] = {{4096, TDirTree::kMaxHandles - 2}, {60, 13}, {8, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soft);
    if (c.soft > saved.rlim_max) continue;
    TDirHandle root = OpenRoot(temp.path());
    rlimit low = saved;
    low.rlim_cur = c.soft;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    TDirTree tree;
    tree.AddRoot(temp.path(), std::move(root));
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(tree.HandleLimit(), c.kept);
  }
}

}  // namespace
