// The order of deletions: a large folder's candidates, and the folders with
// candidates below a folder that has many, go in inode order, each folder
// reached once, while the log still lists every candidate, done or failed,
// in the order they were collected. The deletions are watched with inotify,
// which reports unlinks in the order they happen.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>

#include "service/deletion_order.h"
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
  // The totals of a run that deleted `deleted` files of 1,000 bytes and
  // could not delete two.
  void ExpectTotalsWithTwoFailures(int deleted) const {
    EXPECT_EQ(Messages("Deletefiles"),
              (std::vector<std::string>{std::to_string(deleted) + " Files deleted",
                                        "2 Files that could not be deleted",
                                        std::to_string(deleted) + "K recovered"}));
  }
};

constexpr const char* kListedInInodeOrder =
    "this file system lists in inode order; the test could not tell them apart";

TEST_F(DeletionOrderTest, ALargeFolderIsDeletedInInodeOrderAndLoggedInCollectionOrder) {
  struct {
    int files;
    bool inodeOrder;
  } cases[] = {{40, false}, {1001, true}, {1500, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files");
    fs::remove_all(data);
    for (int i = 0; i < c.files; ++i)
      MakeFile(data + "/f" + std::to_string(i) + ".log", 1000, Now() - 30);
    std::map<std::string, ino_t> inode;
    const std::vector<std::string> listed = ListedOutOfInodeOrder(inode);
    if (listed.empty()) GTEST_SKIP() << kListedInInodeOrder;
    ASSERT_EQ(listed.size(), static_cast<size_t>(c.files));
    auto byInode = [&](const std::string& a, const std::string& b) { return inode[a] < inode[b]; };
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

    std::vector<std::string> expectedOrder;
    std::vector<std::string> expectedLog{"Processing Directory: " + data};
    for (const std::string& name : listed) {
      const bool fails = name == readOnly || name == gone;
      if (!fails) expectedOrder.push_back(name);
      expectedLog.push_back((fails ? "failed to Delete:" : "Deleted:") + data + "/" + name);
    }
    if (c.inodeOrder) std::stable_sort(expectedOrder.begin(), expectedOrder.end(), byInode);
    EXPECT_TRUE(deleted == expectedOrder) << "deleted in another order";
    EXPECT_TRUE(Messages("deletefiles") == expectedLog) << "logged in another order";
    ExpectTotalsWithTwoFailures(c.files - 2);
    EXPECT_TRUE(Exists(data + "/" + readOnly));
    EXPECT_EQ(Listed(data), std::vector<std::string>{readOnly});
  }
}

TEST_F(DeletionOrderTest,
       AFolderOfManyFoldersHasThemDeletedInInodeOrderAndLoggedInCollectionOrder) {
  struct {
    int folders;
    bool inodeOrder;
  } cases[] = {{40, false}, {1001, true}};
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
    auto byInode = [&](const std::string& a, const std::string& b) { return inode[a] < inode[b]; };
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

    std::vector<std::string> order = listed;
    if (c.inodeOrder) std::stable_sort(order.begin(), order.end(), byInode);
    // A folder's file, then for d7 the one of its subfolder.
    auto files = [&](const std::vector<std::string>& folderOrder) {
      std::vector<std::string> out;
      for (const std::string& folder : folderOrder) {
        out.push_back(folder + "/old.log");
        if (folder == "d7") out.push_back("d7/sub/old.log");
      }
      return out;
    };
    auto fails = [&](const std::string& file) { return file == readOnly || file == gone; };
    std::vector<std::string> expectedOrder;
    for (const std::string& file : files(order))
      if (!fails(file)) expectedOrder.push_back(file);
    std::vector<std::string> expectedLog{"Processing Directory: " + data};
    for (const std::string& file : files(listed))
      expectedLog.push_back((fails(file) ? "failed to Delete:" : "Deleted:") + data + "/" + file);
    EXPECT_TRUE(deleted == expectedOrder) << "deleted in another order";
    EXPECT_TRUE(Messages("deletefiles") == expectedLog) << "logged in another order";
    ExpectTotalsWithTwoFailures(c.folders - 1);
    EXPECT_TRUE(Exists(data + "/" + readOnly));
  }
}

// The order itself, on a tree whose inode numbers are chosen: many folders
// or many files of one folder are sorted, few keep collection order, and a
// folder's candidates and those of the folders below it always stay together.
TEST(DeletionOrder, SortsOnlyWhatIsManyAndKeepsEachSubtreeTogether) {
  struct TCase {
    const char* what;
    int folders;    // below the root, inodes descending, one candidate each
    int rootFiles;  // in the root, inodes descending
    bool sorted;
  } cases[] = {
      {"few of each", 5, 5, false},
      {"many folders", kInodeOrderAbove + 1, 3, true},
      {"many files", 3, kInodeOrderAbove + 1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TCandidateList list;
    platform::TDirTree& tree = list.Dirs();
    const int root = tree.AddRoot("/r", platform::TDirHandle());
    std::vector<int> rootFiles, folderFiles, deepFiles;
    for (int f = 0; f < c.rootFiles; ++f) {
      rootFiles.push_back(list.Count());
      list.Add(root, "f" + std::to_string(f), 1, false, 1000000 - f);
    }
    // Collected depth first: folder k's file, then (for k == 1) its folder's.
    for (int k = 0; k < c.folders; ++k) {
      const int dir = tree.AddChild(root, "d" + std::to_string(k), 0, 500000 - k);
      folderFiles.push_back(list.Count());
      list.Add(dir, "old", 1, false, 400000 - k);
      if (k == 1) {
        // Only reached through a folder without candidates of its own.
        const int empty = tree.AddChild(dir, "e", 0, 7);
        const int deep = tree.AddChild(empty, "x", 0, 8);
        deepFiles.push_back(list.Count());
        list.Add(deep, "a", 1, false, 3);
        deepFiles.push_back(list.Count());
        list.Add(deep, "b", 1, false, 2);
      }
    }
    std::vector<int> expected;
    const bool sortFiles = c.sorted && c.rootFiles > kInodeOrderAbove;
    const bool sortFolders = c.sorted && c.folders > kInodeOrderAbove;
    if (sortFiles)
      expected.insert(expected.end(), rootFiles.rbegin(), rootFiles.rend());
    else
      expected.insert(expected.end(), rootFiles.begin(), rootFiles.end());
    std::vector<int> folderOrder(c.folders);
    std::iota(folderOrder.begin(), folderOrder.end(), 0);
    if (sortFolders) std::reverse(folderOrder.begin(), folderOrder.end());
    for (int k : folderOrder) {
      expected.push_back(folderFiles[k]);
      if (k == 1) expected.insert(expected.end(), deepFiles.begin(), deepFiles.end());
    }
    EXPECT_EQ(DeletionOrder(list), expected);
  }
}

}  // namespace
}  // namespace servicetest
