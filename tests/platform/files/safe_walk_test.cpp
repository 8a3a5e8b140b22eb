// Reading a folder lists every entry with its kind, and opening a
// subfolder leaves its access time as it was, for its owner and others.
#include "platform/files/safe_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::TDirHandle;

// Opens the folder with a plain open, outside the safe walk, so the tests exercise ReadDirectory
// and OpenSubdirectory alone.
TDirHandle OpenRoot(const std::string& path) {
  return TDirHandle(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TEST(ReadDirectory, ReadsEveryEntryOfAFolderLargerThanOneRead) {
  testsupport::TempDir temp;
  std::set<std::string> made;
  // 3000 names of about thirty bytes each make the listing large enough to need several reads.
  for (int i = 0; i < 3000; ++i) {
    std::string name = "a-rather-long-file-name-" + std::to_string(i) + ".log";
    // Opening with O_CREAT and closing at once leaves an empty file.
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
  // The files plus sub and link, and nothing else, so "." and ".." are not among the entries.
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
  // Only whole seconds are compared.
  EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);

  // Not its owner, a walk may not ask for that: it opens the folder anyway.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to walk as another user";
  // Account 65534 must be able to search the temporary folder to reach sub.
  chmod(temp.path().c_str(), 0755);
  // The identity changes in a child, so the test process stays root.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped first, because after setuid the child could no longer change it. Exit
    // code 2 marks a failed switch of identity and 1 a failed open or read.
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
