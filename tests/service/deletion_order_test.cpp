// One order for collecting, deleting and logging: a folder's candidates,
// and its subfolders each with its subtree, in the system's listing order,
// or in inode order where they are many. The deletions are
// watched with inotify, which reports unlinks in the order they happen.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>

#include "tests/service/service_fixture.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

class DeletionOrderTest : public ServiceFixture {
 protected:
  // The names of `dir` in the system's listing order, as a collection sees them.
  static std::vector<std::string> Listed(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  // The names whose deletion `fd` (inotify, non-blocking) has seen, in
  // order, each after the folder of its watch and "/" when `folders` names it.
  static std::vector<std::string> Deleted(int fd, const std::map<int, std::string>& folders = {}) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->mask & IN_Q_OVERFLOW) ADD_FAILURE() << "inotify queue overflowed";
        if ((event->mask & IN_DELETE) && event->len > 0) {
          auto folder = folders.find(event->wd);
          names.push_back((folder == folders.end() ? "" : folder->second + "/") + event->name);
        }
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }
  // The names of `data` in listing order, each with its inode in `inode`;
  // none when that order is inode order: the test could not tell them apart.
  std::vector<std::string> ListedOutOfInodeOrder(std::map<std::string, ino_t>& inode) const {
    std::vector<std::string> listed = Listed(data);
    for (const std::string& name : listed) {
      struct stat st {};
      EXPECT_EQ(lstat((data + "/" + name).c_str(), &st), 0) << name;
      inode[name] = st.st_ino;
    }
    auto byInode = [&](const std::string& a, const std::string& b) { return inode[a] < inode[b]; };
    if (std::is_sorted(listed.begin(), listed.end(), byInode)) listed.clear();
    return listed;
  }
  // A run over `data` (its subfolders too when `recursive`), every deletion logged.
  void StartOnData(bool recursive) {
    log.clear();
    WriteSettings("[schedule]\ndaysold=7\n\n[Directories]\n" + data + (recursive ? "=1" : "=0") +
                  "\n\n[Fileextensions]\n1=log\n\n[Logging]\nfulllogging=1\n");
    Start();
  }
  // The run went through `order` (files of 1,000 bytes below data): it
  // deleted them in that order, all but `readOnly` and `gone`, and logged
  // each, failures too, in the same order.
  void ExpectOneOrder(const std::vector<std::string>& deleted,
                      const std::vector<std::string>& order, const std::string& readOnly,
                      const std::string& gone) const {
    std::vector<std::string> expectedOrder;
    std::vector<std::string> expectedLog{"Processing Directory: " + data};
    for (const std::string& file : order) {
      const bool fails = file == readOnly || file == gone;
      if (!fails) expectedOrder.push_back(file);
      expectedLog.push_back((fails ? "failed to Delete:" : "Deleted:") + data + "/" + file);
    }
    EXPECT_TRUE(deleted == expectedOrder) << "deleted in another order";
    EXPECT_TRUE(Messages("deletefiles") == expectedLog) << "logged in another order";
    const std::string done = std::to_string(order.size() - 2);
    EXPECT_EQ(
        Messages("Deletefiles"),
        (std::vector<std::string>{done + " Files deleted", "2 Files that could not be deleted",
                                  done + "K recovered"}));
  }
};

constexpr const char* kListedInInodeOrder =
    "this file system lists in inode order; the test could not tell them apart";

TEST_F(DeletionOrderTest, ALargeFolderIsDeletedAndLoggedInInodeOrderASmallOneInListingOrder) {
  struct {
    int files;
    bool inodeOrder;
  } cases[] = {{40, false}, {1000, false}, {1001, true}, {1500, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files");
    fs::remove_all(data);
    for (int i = 0; i < c.files; ++i)
      MakeFile(data + "/f" + std::to_string(i) + ".log", 1000, Now() - 30);
    std::map<std::string, ino_t> inode;
    const std::vector<std::string> listed = ListedOutOfInodeOrder(inode);
    if (listed.empty()) GTEST_SKIP() << kListedInInodeOrder;
    ASSERT_EQ(listed.size(), static_cast<size_t>(c.files));
    std::vector<std::string> order = listed;
    if (c.inodeOrder)
      std::sort(order.begin(), order.end(),
                [&](const std::string& a, const std::string& b) { return inode[a] < inode[b]; });
    // In the middle of the list: one refused as read-only, one gone before
    // its deletion.
    const std::string readOnly = listed[listed.size() / 3];
    const std::string gone = listed[listed.size() / 2];
    chmod((data + "/" + readOnly).c_str(), 0444);

    StartOnData(false);
    int watch = -1;
    service->AfterCollection = [&](TCandidateList&) {
      fs::remove(data + "/" + gone);
      watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (watch >= 0 && inotify_add_watch(watch, data.c_str(), IN_DELETE) < 0) {
        close(watch);
        watch = -1;
      }
    };
    service->deletefiles();
    if (watch < 0) GTEST_SKIP() << "inotify refused: " << strerror(errno);
    const std::vector<std::string> deleted = Deleted(watch);
    close(watch);

    ExpectOneOrder(deleted, order, readOnly, gone);
    EXPECT_EQ(Listed(data), std::vector<std::string>{readOnly});
  }
}

TEST_F(DeletionOrderTest, AFolderOfManyFoldersIsWalkedDeletedAndLoggedInInodeOrder) {
  struct {
    int folders;
    bool inodeOrder;
  } cases[] = {{40, false}, {1000, false}, {1001, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.folders) + " folders");
    fs::remove_all(data);
    for (int i = 0; i < c.folders; ++i)
      MakeFile(data + "/d" + std::to_string(i) + "/old.log", 1000, Now() - 30);
    // One folder a level deeper: its file goes right after its parent's.
    MakeFile(data + "/d7/sub/old.log", 1000, Now() - 30);
    std::map<std::string, ino_t> inode;
    const std::vector<std::string> listed = ListedOutOfInodeOrder(inode);
    if (listed.empty()) GTEST_SKIP() << kListedInInodeOrder;
    ASSERT_EQ(listed.size(), static_cast<size_t>(c.folders));
    std::vector<std::string> walked = listed;
    if (c.inodeOrder)
      std::sort(walked.begin(), walked.end(),
                [&](const std::string& a, const std::string& b) { return inode[a] < inode[b]; });
    // In the middle of the list: one refused as read-only, one gone before
    // its deletion.
    const std::string readOnly = listed[listed.size() / 3] + "/old.log";
    const std::string gone = listed[listed.size() / 2] + "/old.log";
    chmod((data + "/" + readOnly).c_str(), 0444);

    StartOnData(true);
    int watch = -1;
    std::map<int, std::string> folders;
    service->AfterCollection = [&](TCandidateList&) {
      fs::remove(data + "/" + gone);
      watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      for (const std::string& name : listed) {
        for (const std::string& folder : {name, name + "/sub"}) {
          const int wd = watch < 0 ? -1
                                   : inotify_add_watch(watch, (data + "/" + folder).c_str(),
                                                       IN_DELETE | IN_ONLYDIR);
          if (wd >= 0) folders[wd] = folder;
        }
      }
    };
    service->deletefiles();
    if (watch < 0 || folders.size() != listed.size() + 1)
      GTEST_SKIP() << "inotify refused: " << strerror(errno);
    const std::vector<std::string> deleted = Deleted(watch, folders);
    close(watch);

    std::vector<std::string> order;
    for (const std::string& folder : walked) {
      order.push_back(folder + "/old.log");
      if (folder == "d7") order.push_back("d7/sub/old.log");
    }
    ExpectOneOrder(deleted, order, readOnly, gone);
    EXPECT_TRUE(Exists(data + "/" + readOnly));
  }
}

// The order itself, on candidates whose inode numbers are chosen: a folder
// of many is sorted, one of few keeps the order they were added in, and
// every folder's candidates stay together in the order of the folders.
TEST(CandidateOrder, SortsOnlyTheCandidatesOfAFolderOfMany) {
  struct {
    const char* folder;
    int files;  // inodes descending
    bool sorted;
  } folders[] = {{"few", 3, false},
                 {"many", kInodeOrderAbove + 1, true},
                 {"exactly the limit", kInodeOrderAbove, false},
                 {"few after many", 2, false}};
  TCandidateList list;
  const int root = list.Dirs().AddRoot("/r", platform::TDirHandle());
  std::vector<std::string> expected;
  for (const auto& f : folders) {
    const int dir = list.Dirs().AddChild(root, f.folder, 0, 0);
    list.BeginFolder(dir, 0);
    std::vector<std::string> names;
    for (int i = 0; i < f.files; ++i) {
      platform::TEntryInfo info;
      info.kind = platform::TEntryKind::File;
      info.ino = 1000000 - i;
      names.push_back("f" + std::to_string(i));
      list.Add(names.back(), info);
    }
    list.EndFolder();
    if (f.sorted) std::reverse(names.begin(), names.end());
    for (const std::string& name : names)
      expected.push_back("/r/" + std::string(f.folder) + "/" + name);
  }
  std::vector<std::string> order;
  for (int i = 0; i < list.Count(); ++i) order.push_back(list.Path(i));
  EXPECT_TRUE(order == expected);
}

}  // namespace
}  // namespace servicetest
