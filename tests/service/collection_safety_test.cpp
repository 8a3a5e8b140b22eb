// What a run refuses or reports instead of cleaning: configured paths that
// lead through links other users control, links to directories, and folders
// that cannot be read.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/service/service_fixture.h"
#include "tests/support/log_wait.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 1000;
constexpr uid_t kOther = 1001;

// Renames `from` to `to` in `folder` as the user `uid` would, in a child
// process; the errno of the rename, 0 when it worked.
int RenameAs(uid_t uid, const std::string& folder, const char* from, const char* to) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(255);
    _exit(rename(from, to) == 0 ? 0 : errno);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class CollectionSafetyTest : public ServiceFixture {
 protected:
  Tpurgewayservice& StartWith(const std::string& directories) {
    WriteSettings("[schedule]\ndaysold=7\n[Directories]\n" + directories +
                  "\n[Fileextensions]\n1=log\n[Logging]\nfulllogging=1\n");
    return Start();
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const TCaptured& c : log)
      if (c.level == nxLogging::NXLL_ERROR) out.push_back(c.message);
    return out;
  }
  platform::TDateTime Old() { return Now() - 30; }
};

TEST_F(CollectionSafetyTest, UnsafeConfiguredPathsCleanNothingAndSayWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
  // A root-only folder the attacks aim at, and a user's log folder.
  std::string victim = data + "/victim";
  MakeFile(victim + "/secret.log", 10, Old());
  MakeFile(victim + "/sub/deep.log", 10, Old());
  chmod(victim.c_str(), 0700);
  std::string userlogs = data + "/userlogs";
  fs::create_directories(userlogs);
  ASSERT_EQ(chown(userlogs.c_str(), kUser, kUser), 0);
  fs::create_directory_symlink(victim, userlogs + "/app");
  // A folder the group may rename in: a member renamed a root-only folder of
  // theirs onto the configured name "app" to see root empty it.
  std::string shared = data + "/shared";
  fs::create_directories(shared);
  ASSERT_EQ(chown(shared.c_str(), 0, kUser), 0);
  chmod(shared.c_str(), 0775);
  MakeFile(shared + "/app/secret.log", 10, Old());
  chmod((shared + "/app").c_str(), 0700);
  const std::string nul(1, '\0');
  struct {
    const char* title;
    std::string configured;
    std::string error;
  } cases[] = {
      {"a link planted in a user's folder", userlogs + "/app",
       "Unsafe directory path: " + userlogs + "/app (a link in a folder that uid 1000 can write)"},
      {"a NUL byte that would cut the path short", victim + nul + "/nothing",
       "Unsafe directory path: " + victim + "\\x00/nothing (the path holds a NUL byte)"},
      {"a relative path", "victim", "Unsafe directory path: victim (not an absolute path)"},
      {"a folder below one the group may rename in", shared + "/app",
       "Unsafe directory path: " + shared + "/app (" + shared +
           " can be renamed in by group 1000; chmod +t or chmod g-w on it)"},
  };
  std::string cwd = fs::current_path();
  fs::current_path(data);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    log.clear();
    StartWith(c.configured + "=1\n");
    service->deletefiles();
    EXPECT_TRUE(Exists(victim + "/secret.log"));
    EXPECT_TRUE(Exists(victim + "/sub/deep.log"));
    EXPECT_TRUE(Exists(shared + "/app/secret.log"));
    EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(Messages("Deletefiles").front(), "0 Files deleted");
  }
  fs::current_path(cwd);
}

TEST_F(CollectionSafetyTest, AUserCannotRenameAnotherOwnersFolderOntoTheConfiguredName) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to other users";
  // The user owns u; root cleans u/cache. Sticky or not, the user may rename
  // any folder in u, root's or another user's, onto "cache".
  struct {
    const char* title;
    mode_t mode;    // of the user's folder
    uid_t owner;    // of the folder renamed onto the configured name
    mode_t theirs;  // its mode
    bool cleaned;   // the user's own folder is theirs to have cleaned
  } cases[] = {
      {"root's folder in a 0755 folder of the user's", 0755, 0, 0700, false},
      {"root's folder in a 1777 folder of the user's", 01777, 0, 0700, false},
      {"another user's folder in the user's", 0755, kOther, 0755, false},
      {"another user's folder in a sticky one of the user's", 01777, kOther, 0755, false},
      {"the user's own folder", 0755, kUser, 0755, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    log.clear();
    const std::string u = data + "/u";
    fs::remove_all(u);
    MakeFile(u + "/kept/old.log", 10, Old());
    ASSERT_EQ(chown((u + "/kept").c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod((u + "/kept").c_str(), c.theirs), 0);
    ASSERT_EQ(chown(u.c_str(), kUser, kUser), 0);
    ASSERT_EQ(chmod(u.c_str(), c.mode), 0);
    ASSERT_EQ(RenameAs(kUser, u, "kept", "cache"), 0);
    StartWith(u + "/cache=1\n");
    service->deletefiles();
    EXPECT_EQ(Exists(u + "/cache/old.log"), !c.cleaned);
    if (c.cleaned) {
      EXPECT_EQ(Errors(), std::vector<std::string>{});
      EXPECT_EQ(Messages("Deletefiles").front(), "1 Files deleted");
      continue;
    }
    const std::string owner = std::to_string(c.owner);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Unsafe directory path: " + u + "/cache (" + u +
                                                 "/cache belongs to uid " + owner + ", inside " +
                                                 u + " of uid 1000, who can rename it; chown " +
                                                 "1000 " + u + "/cache if it is meant to be " +
                                                 "theirs, else chown root " + u + ")"});
    EXPECT_EQ(Messages("Deletefiles").front(), "0 Files deleted");
  }
}

// Inside a tree as on the way to it: once a folder of a user other than
// root has been passed, only that user's folders are entered. A user who
// renames root's folder, holding another user's file, into the folder root
// cleans for them does not have it cleaned; users' folders in root's tree
// are cleaned as before, but not another owner's folder planted in one.
TEST_F(CollectionSafetyTest, InsideATreeOnlyTheFoldersOfTheUserPassedAreEntered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to other users";
  const std::string u = data + "/u", tree = data + "/tree";
  struct {
    std::string folder;  // each with an old file "old.log" of uid 0
    uid_t owner;
    mode_t mode;
    bool cleaned;
  } folders[] = {
      {u, kUser, 0755, false},  // not configured
      {u + "/cache", kUser, 0755, true},
      {u + "/cache/own", kUser, 0755, true},
      {u + "/shared", 0, 01777, false},  // renamed into cache by the user
      {tree, 0, 0755, true},
      {tree + "/alice", kUser, 0755, true},
      {tree + "/alice/deeper", kUser, 0700, true},
      {tree + "/alice/planted", kOther, 0755, false},
      {tree + "/bob", kOther, 0755, true},
      {tree + "/bob/rootowned", 0, 0755, false},
      {tree + "/bob/rootowned/mine", kOther, 0755, false},  // below one not entered
  };
  for (const auto& f : folders) MakeFile(f.folder + "/old.log", 10, Old());
  for (const auto& f : folders) {
    ASSERT_EQ(chown(f.folder.c_str(), f.owner, f.owner), 0) << f.folder;
    ASSERT_EQ(chmod(f.folder.c_str(), f.mode), 0) << f.folder;
  }
  // The file the user cannot delete, in root's world-writable folder.
  MakeFile(u + "/shared/other.log", 10, Old());
  ASSERT_EQ(chown((u + "/shared/other.log").c_str(), kOther, kOther), 0);
  ASSERT_EQ(RenameAs(kUser, u, "shared", "cache/shared"), 0);

  StartWith(u + "/cache=1\n" + tree + "=1\n");
  service->deletefiles();
  for (const auto& f : folders) {
    const std::string file =
        (f.folder == u + "/shared" ? u + "/cache/shared" : f.folder) + "/old.log";
    EXPECT_EQ(Exists(file), !f.cleaned) << file;
  }
  EXPECT_TRUE(Exists(u + "/cache/shared/other.log"));
  auto refusal = [](const std::string& path, uid_t owner, const std::string& user, uid_t uid) {
    const std::string id = std::to_string(uid);
    return "Unsafe directory, not entered: " + path + " (" + path + " belongs to uid " +
           std::to_string(owner) + ", inside " + user + " of uid " + id +
           ", who can rename it; chown " + id + " " + path +
           " if it is meant to be theirs, else chown root " + user + ")";
  };
  std::vector<std::string> errors = Errors();
  std::sort(errors.begin() + std::min<size_t>(1, errors.size()), errors.end());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        refusal(u + "/cache/shared", 0, u, kUser),
                        refusal(tree + "/alice/planted", kOther, tree + "/alice", kUser),
                        refusal(tree + "/bob/rootowned", 0, tree + "/bob", kOther)}));
  const int cleaned = static_cast<int>(std::count_if(std::begin(folders), std::end(folders),
                                                     [](const auto& f) { return f.cleaned; }));
  EXPECT_EQ(Messages("Deletefiles").front(), std::to_string(cleaned) + " Files deleted");
}

TEST_F(CollectionSafetyTest, LinksToDirectoriesAreNeverFileCandidates) {
  std::string outside = temp.file("outside");
  MakeFile(outside + "/keep.log", 10, Old());
  MakeFile(data + "/real.log", 10, Old());
  fs::create_directory_symlink(outside, data + "/dirlink.log");
  fs::create_symlink(data + "/real.log", data + "/filelink.log");
  fs::create_symlink(data + "/none", data + "/dangling.log");
  for (const char* link : {"/dirlink.log", "/filelink.log", "/dangling.log"}) {
    timespec old[2] = {platform::TimespecFromDateTime(Old()),
                       platform::TimespecFromDateTime(Old())};
    ASSERT_EQ(utimensat(AT_FDCWD, (data + link).c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  }
  StartWith(data + "=1\n");
  service->deletefiles();
  EXPECT_TRUE(Exists(data + "/dirlink.log"));
  EXPECT_TRUE(Exists(outside + "/keep.log"));
  EXPECT_FALSE(Exists(data + "/filelink.log"));  // links to files go, themselves only
  EXPECT_FALSE(Exists(data + "/dangling.log"));
  EXPECT_FALSE(Exists(data + "/real.log"));
  EXPECT_EQ(Messages("Deletefiles").front(), "3 Files deleted");
}

// Holds every free descriptor but `spare` until the end of the scope.
class TFdBudget {
 public:
  explicit TFdBudget(int spare) {
    getrlimit(RLIMIT_NOFILE, &fSaved);
    int probe = dup(0);
    close(probe);
    rlimit low = fSaved;
    low.rlim_cur = static_cast<rlim_t>(probe) + 64;
    setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = dup(0)) >= 0;) fHeld.push_back(fd);
    for (int i = 0; i < spare && !fHeld.empty(); ++i) {
      close(fHeld.back());
      fHeld.pop_back();
    }
  }
  ~TFdBudget() {
    for (int fd : fHeld) close(fd);
    setrlimit(RLIMIT_NOFILE, &fSaved);
  }

 private:
  rlimit fSaved{};
  std::vector<int> fHeld;
};

TEST_F(CollectionSafetyTest, FoldersThatCannotBeOpenedAreReportedNeverSkippedSilently) {
  // Short of file handles, some folders of the tree cannot be opened. Every
  // folder whose file was not collected must be named in an error line with
  // the system's reason.
  const std::vector<std::string> dirs = {"", "/A", "/A/A1", "/A/A1/A2", "/B", "/B/B1"};
  for (const std::string& d : dirs) MakeFile(data + "/R" + d + "/f.log", 1, Old());
  int reported = 0;
  for (int spare = 0; spare <= 10; ++spare) {
    SCOPED_TRACE("spare handles: " + std::to_string(spare));
    log.clear();
    StartWith(data + "/R=1\n");
    TCandidateList list;
    {
      TFdBudget budget(spare);
      service->getfilesrecur(data + "/R", *service->extensionlist, list);
    }
    std::vector<std::string> found;
    for (int i = 0; i < list.Count(); ++i) found.push_back(list.Path(i));
    std::vector<std::string> errors = Errors();
    for (const std::string& d : dirs) {
      std::string dir = data + "/R" + d;
      if (std::find(found.begin(), found.end(), dir + "/f.log") != found.end()) continue;
      // Missing: this folder, or one above it, must have been reported.
      bool named = false;
      for (std::string up = dir; !named && up.size() >= data.size() + 2;
           up = up.substr(0, up.rfind('/')))
        named =
            std::find(errors.begin(), errors.end(),
                      "Cannot read directory: " + up + " (Too many open files)") != errors.end();
      EXPECT_TRUE(named) << dir;
      reported += named;
    }
  }
  EXPECT_GT(reported, 0);  // the budget did reach the walk
}

TEST_F(CollectionSafetyTest, ErrorsOfARunShortOfHandlesReachTheLogFile) {
  // A walk holds a handle per level, so it is the walk that uses up the last
  // ones; the log writer opens its file for every line. Every file left must
  // still be explained in the log file, with the system's reason.
  std::vector<std::string> dirs = {"", "/B", "/B/B1"};
  for (std::string d; d.size() < 2 * 10;) dirs.push_back(d += "/A");
  int reported = 0;
  for (int spare = 0; spare <= 16; ++spare) {
    SCOPED_TRACE("spare handles: " + std::to_string(spare));
    for (const std::string& d : dirs) MakeFile(data + "/R" + d + "/f.log", 1, Old());
    WriteSettings("[schedule]\ndaysold=7\n[Directories]\n" + data +
                  "/R=1\n[Fileextensions]\n1=log\n[Logging]\nloggingon=1\n");
    Start();
    const std::string logs = service->logdirectory;
    for (const auto& e : fs::directory_iterator(logs)) fs::remove(e.path());
    {
      TFdBudget budget(spare);
      service->deletefiles();
    }
    const std::string text = testsupport::AllLogs(logs);
    for (const std::string& d : dirs) {
      const std::string dir = data + "/R" + d;
      if (!Exists(dir + "/f.log")) continue;
      // Left: this folder, or one above it, must be named in the file.
      bool named = false;
      for (std::string up = dir; !named && up.size() >= data.size() + 2;
           up = up.substr(0, up.rfind('/')))
        named = text.find("|Cannot read directory: " + up + " (Too many open files)|") !=
                std::string::npos;
      EXPECT_TRUE(named) << dir;
      reported += named;
    }
  }
  EXPECT_GT(reported, 0);  // the budget did reach the run
}

TEST_F(CollectionSafetyTest, AFolderThatCannotBeReachedAgainToDeleteIsReportedOnce) {
  for (const char* f : {"/top.log", "/A/A/A/a.log", "/A/A/A/b.log", "/A/A/A/c.log"})
    MakeFile(data + "/R" + f, 1, Old());
  StartWith(data + "/R=1\n");
  // Collected with handles to spare; deleted with one: the root stays open,
  // but "A/A/A" cannot be opened again below it.
  std::unique_ptr<TFdBudget> budget;
  service->AfterCollection = [&](TCandidateList&) { budget = std::make_unique<TFdBudget>(1); };
  service->deletefiles();
  budget.reset();
  EXPECT_FALSE(Exists(data + "/R/top.log"));
  EXPECT_TRUE(Exists(data + "/R/A/A/A/a.log"));
  EXPECT_EQ(Errors(), std::vector<std::string>{"Cannot read directory: " + data +
                                               "/R/A/A/A (Too many open files)"});
  EXPECT_EQ(Messages("Deletefiles"),
            (std::vector<std::string>{"1 Files deleted", "3 Files that could not be deleted",
                                      "0K recovered"}));
}

TEST_F(CollectionSafetyTest, AFolderSwappedBeforeTheWalkComesBackToItIsReportedNotEntered) {
  // R/A holds a chain deeper than the walk keeps handles for, then a second
  // folder. While the chain is read, R/A is swapped for another folder; the
  // walk, back at R/A for the second folder, must find it changed, say so
  // and enter neither the moved nor the new one.
  const std::string root = data + "/R", top = root + "/A";
  fs::create_directories(top + "/one");
  fs::create_directories(top + "/two");
  std::vector<std::string> listed;
  for (const auto& e : fs::directory_iterator(top)) listed.push_back(e.path().filename());
  ASSERT_EQ(listed.size(), 2u);
  std::string chain = top + "/" + listed[0];
  for (int level = 0; level < 2 * platform::TDirTree::kMaxHandles; ++level) chain += "/c";
  MakeFile(chain + "/deep.log", 1, Old());
  MakeFile(top + "/" + listed[1] + "/second.log", 1, Old());
  StartWith(root + "=1\n");
  service->Logger.setOnLog([&](platform::TPersistent*, const nxLogging::TNxLoggerMessage& m) {
    log.push_back({m.LogLevel(), m.LogModule(), m.LogMessage()});
    if (m.LogMessage() != "Reading:" + chain) return;
    fs::rename(top, root + "/moved");
    MakeFile(top + "/" + listed[1] + "/second.log", 1, Old());
  });
  service->deletefiles();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Directory changed during the run: " + top});
  EXPECT_TRUE(Exists(root + "/moved/" + listed[1] + "/second.log"));
  EXPECT_TRUE(Exists(top + "/" + listed[1] + "/second.log"));
  auto reading = Messages("Getfiles");
  EXPECT_EQ(std::count(reading.begin(), reading.end(), "Reading:" + top + "/" + listed[1]), 0);
  // The chain was collected before the swap; its folder is gone from its
  // place, so its file is not deleted where it went.
  EXPECT_EQ(Messages("Deletefiles"),
            (std::vector<std::string>{"0 Files deleted", "1 Files that could not be deleted",
                                      "0K recovered"}));
}

TEST_F(CollectionSafetyTest, PathsAreUsedInTheLocalesCodeSetAndLoggedAsUtf8) {
  // Under a Latin-1 locale "café" is the four bytes "caf\xE9" on disk.
  MakeFile(data + "/caf\xe9/n\xe9.log", 10, Old());
  MakeFile(data +
               "/?"
               "?/x.log",
           10, Old());  // what "日本" would become with "?" for each letter
  StartWith(data + "/caf\xc3\xa9=1\n" + data + "/\xe6\x97\xa5\xe6\x9c\xac=1\n");
  service->pathCodeSet = "ISO-8859-1";
  service->deletefiles();
  EXPECT_FALSE(Exists(data + "/caf\xe9/n\xe9.log"));
  EXPECT_TRUE(Exists(data + "/?"
                            "?/x.log"));
  const std::string cafe = data + "/caf\xc3\xa9";
  EXPECT_EQ(Messages("deletefiles"),
            (std::vector<std::string>{
                "Processing Directory: " + cafe, "Deleted:" + cafe + "/n\xc3\xa9.log",
                "Processing Directory: " + data + "/\xe6\x97\xa5\xe6\x9c\xac"}));
  EXPECT_EQ(Messages("Getfiles"), std::vector<std::string>{"Reading:" + cafe});
  EXPECT_EQ(Errors(), std::vector<std::string>{"Directory path not representable in ISO-8859-1: " +
                                               data + "/\xe6\x97\xa5\xe6\x9c\xac"});
}

TEST_F(CollectionSafetyTest, FileNamesThatAreNotUtf8OrReorderTextAreLoggedEscaped) {
  MakeFile(data + "/caf\xe9.log", 10, Old());
  MakeFile(data + "/evil\xe2\x80\xaegol.log", 10, Old());
  StartWith(data + "=0\n");
  service->pathCodeSet = "UTF-8";
  service->deletefiles();
  auto lines = Messages("deletefiles");
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"Deleted:" + data + "/caf\\xE9.log",
                                             "Deleted:" + data + "/evil\\u202Egol.log",
                                             "Processing Directory: " + data}));
}

}  // namespace
}  // namespace servicetest
