// The order of deletions within one folder: a large folder's candidates go in
// inode order, while the log still lists every one of them, done or failed,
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
  // The names whose deletion `fd` (inotify, non-blocking) has seen, in order.
  static std::vector<std::string> Deleted(int fd) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->mask & IN_Q_OVERFLOW) ADD_FAILURE() << "inotify queue overflowed";
        if ((event->mask & IN_DELETE) && event->len > 0) names.push_back(event->name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }
};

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
    const std::vector<std::string> listed = Listed(data);
    ASSERT_EQ(listed.size(), static_cast<size_t>(c.files));
    std::map<std::string, ino_t> inode;
    for (const std::string& name : listed) {
      struct stat st {};
      ASSERT_EQ(lstat((data + "/" + name).c_str(), &st), 0);
      inode[name] = st.st_ino;
    }
    auto byInode = [&](const std::string& a, const std::string& b) { return inode[a] < inode[b]; };
    if (std::is_sorted(listed.begin(), listed.end(), byInode))
      GTEST_SKIP() << "this file system lists in inode order; the test could not tell them apart";
    // In the middle of the list: one refused as read-only, one gone before
    // its deletion.
    const std::string readOnly = listed[listed.size() / 3];
    const std::string gone = listed[listed.size() / 2];
    chmod((data + "/" + readOnly).c_str(), 0444);

    log.clear();
    WriteSettings("[schedule]\ndaysold=7\n\n[Directories]\n" + data +
                  "=0\n\n[Fileextensions]\n1=log\n\n[Logging]\nfulllogging=1\n");
    Start();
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
    EXPECT_EQ(Messages("Deletefiles"),
              (std::vector<std::string>{std::to_string(c.files - 2) + " Files deleted",
                                        "2 Files that could not be deleted",
                                        std::to_string(c.files - 2) + "K recovered"}));
    EXPECT_TRUE(Exists(data + "/" + readOnly));
    EXPECT_EQ(Listed(data), std::vector<std::string>{readOnly});
  }
}

}  // namespace
}  // namespace servicetest
