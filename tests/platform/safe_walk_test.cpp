// The walk's tree of folders holds a few handles whatever the depth, finds
// every folder again from the nearest one it holds, and refuses one that was
// swapped on the way.
#include "platform/safe_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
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

TEST(ReadDirectory, ReadsEveryEntryOfAFolderLargerThanOneRead) {
  testsupport::TempDir temp;
  std::set<std::string> made;
  for (int i = 0; i < 3000; ++i) {
    std::string name = "a-rather-long-file-name-" + std::to_string(i) + ".log";
    close(open(temp.file(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    made.insert(name);
  }
  fs::create_directory(temp.file("sub"));
  fs::create_symlink("sub", temp.file("link"));
  std::vector<platform::TDirEntry> entries;
  ASSERT_TRUE(platform::ReadDirectory(OpenRoot(temp.path()), entries));
  std::set<std::string> files;
  for (const platform::TDirEntry& e : entries) {
    if (e.kind == platform::TEntryKind::File) files.insert(e.name);
    if (e.name == "sub") {
      EXPECT_EQ(e.kind, platform::TEntryKind::Directory);
    } else if (e.name == "link") {
      EXPECT_EQ(e.kind, platform::TEntryKind::Link);
    }
  }
  EXPECT_EQ(entries.size(), made.size() + 2);
  EXPECT_EQ(files, made);
}

TEST(OpenSubdirectory, ReadingAFolderLeavesItsAccessTimeAndWorksForOthersToo) {
  testsupport::TempDir temp;
  fs::create_directories(temp.file("sub/inner"));
  // An access time older than the last change, which relatime would renew.
  timespec times[2] = {{time(nullptr) - 3 * 86400, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, temp.file("sub").c_str(), times, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(temp.file("sub").c_str(), &before), 0);
  {
    TDirHandle sub = platform::OpenSubdirectory(OpenRoot(temp.path()), "sub");
    std::vector<platform::TDirEntry> entries;
    ASSERT_TRUE(platform::ReadDirectory(sub, entries));
    EXPECT_EQ(entries.size(), 1u);
  }
  struct stat after {};
  ASSERT_EQ(stat(temp.file("sub").c_str(), &after), 0);
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);

  // Not its owner, a walk may not ask for that: it opens the folder anyway.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to walk as another user";
  chmod(temp.path().c_str(), 0755);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    TDirHandle sub = platform::OpenSubdirectory(OpenRoot(temp.path()), "sub");
    std::vector<platform::TDirEntry> entries;
    _exit(sub.Valid() && platform::ReadDirectory(sub, entries) && entries.size() == 1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
