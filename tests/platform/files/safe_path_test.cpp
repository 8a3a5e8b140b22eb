// Resolving a configured directory path: which links are followed, which are
// refused and why, and that the folder opened is the one the path names;
// and the walk behind it under the stricter policies of its other users.
#include "platform/files/safe_path.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/files/path_walk.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The account that the fixture gives folders and links to. Refusal texts quote it as a number, so
// the expected messages build their uid text from it rather than spelling it out.
constexpr uid_t kUser = 1000;   // an unprivileged account; the tests run as root
// A second unprivileged account that owns the "other" folders, so a change from one user to
// another is tested apart from a change back to root.
constexpr uid_t kOther = 1001;  // another one

// Compares device and inode: fstat on the handle against stat on the path. stat follows links, so
// a handle opened through /safe/abs matches /safe/target. Returns false whenever either call
// fails.
bool SameFile(const platform::TDirHandle& handle, const std::string& path) {
  struct stat a {
  }, b{};
  return fstat(handle.Fd(), &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

// Builds one tree per test below a fresh temporary folder, each folder and link with a chosen
// owner and mode, and checks what OpenDirectorySafely or WalkPath makes of paths into it.
class SafePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Handing folders and links to uid 1000 with chown and lchown needs root, so every test of the
    // fixture is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to hand folders to another user";
    // The temporary folder itself lies in a sticky, world-writable /tmp: only
    // the folders holding a link matter, so the fixture lives below it.
    root = temp.path();
    // Dir makes one level at a time, so each parent has to be made before its children.
    Dir("safe", 0755);
    Dir("safe/target", 0755);
    Dir("safe/target/inner", 0755);
    // Links in the root-only folder safe: an absolute one, a relative one, one through "..", one
    // to itself for ELOOP, and one into the user's folder. touser dangles until user/app is made
    // further down.
    fs::create_symlink(root + "/safe/target", root + "/safe/abs");
    fs::create_symlink("target", root + "/safe/rel");
    fs::create_symlink("../safe/target", root + "/safe/up");
    fs::create_symlink("loop", root + "/safe/loop");
    fs::create_symlink(root + "/user/app", root + "/safe/touser");
    // Same relative target as rel, but the link itself is lchown'd to the user, so only the link's
    // owner differs from rel.
    fs::create_symlink("target", root + "/safe/userlink");
    ASSERT_EQ(lchown((root + "/safe/userlink").c_str(), kUser, kUser), 0);
    // A plain file, to reach ENOTDIR both as the last component and in the middle of a path.
    testsupport::WriteFileBytes(root + "/safe/file", "x");
    Dir("user", 0755, kUser);
    Dir("user/real", 0755, kUser);
    fs::create_symlink(root + "/safe/target", root + "/user/app");
    // Mode 0775 with group kUser lets that group rename entries here. The messages call this
    // "group 1000" and answer it with chmod g-w.
    Dir("group", 0775);
    ASSERT_EQ(chown((root + "/group").c_str(), 0, kUser), 0);
    fs::create_symlink(root + "/safe/target", root + "/group/app");
    Dir("group/sub", 0755);
    // 0757 lets others write but not the group, which gives the "anyone ... o-w" message. both,
    // below, is 0777 with group kUser and gives "go-w".
    Dir("world", 0757);
    Dir("world/sub", 0755);
    Dir("both", 0777);
    ASSERT_EQ(chown((root + "/both").c_str(), 0, kUser), 0);
    Dir("both/sub", 0755);
    // Owned by the user and group-writable, so the renaming group is reported for a folder that
    // itself lies inside the user's tree.
    Dir("user/real/shared", 0775);
    ASSERT_EQ(chown((root + "/user/real/shared").c_str(), kUser, kUser), 0);
    Dir("user/real/shared/sub", 0700);
    // Sticky and writable by all, as /tmp is.
    Dir("sticky", 01777);
    Dir("sticky/sub", 0755);
    fs::create_symlink(root + "/safe/target", root + "/sticky/app");
    // What a user can rename onto a name in their own folders: root's folder,
    // another user's, in a plain and in a sticky folder of theirs.
    Dir("user/real/mine", 0755, kUser);
    // 0700 and the user's own: below the user's folder, folders of that same user are accepted all
    // the way down.
    Dir("user/real/mine/deep", 0700, kUser);
    Dir("user/real/rootowned", 0755);
    Dir("user/real/other", 0755, kOther);
    // A sticky folder owned by the user. The sticky bit does not keep its owner from renaming
    // entries, so root's folder and uid 1001's folder inside it are refused.
    Dir("usticky", 01777, kUser);
    Dir("usticky/rootowned", 0755);
    Dir("usticky/other", 0755, kOther);
    // A user's folder inside root's sticky one, the way a user's folder sits in /tmp.
    Dir("sticky/usub", 0755, kUser);
    Dir("sticky/usub/rootowned", 0755);
    // Links of the user's own, followed only while the process runs as them.
    UserLink("real", "user/ulink", kUser);
    UserLink(root + "/safe/target", "user/uabs", kUser);
    UserLink("..", "user/real/uup", kUser);
    UserLink("real", "user/rootlink", 0);
  }
  // `path` (below root) opens the folder `opens`, or, when that is empty,
  // is refused with EPERM; `why` is what the walk says either way.
  void ExpectOpens(const std::string& path, const std::string& opens, const std::string& why) {
    SCOPED_TRACE(path);
    // Seeded with text the walk never produces, so a call that leaves the reason unset fails the
    // check. On success the reason must be cleared to "".
    std::string said = "stale";
    platform::TDirHandle handle = platform::OpenDirectorySafely(root + path, said);
    EXPECT_EQ(said, why);
    if (opens.empty()) {
      EXPECT_FALSE(handle.Valid());
      // A refusal is reported as EPERM, apart from the system errors that
      // SystemFailuresComeBackWithTheirReason expects.
      EXPECT_EQ(errno, EPERM);
    } else {
      ASSERT_TRUE(handle.Valid()) << strerror(errno);
      EXPECT_TRUE(SameFile(handle, root + opens));
    }
  }
  // lchown changes the owner of the link itself, not of the folder it leads to. Owner 0 makes the
  // link root's.
  void UserLink(const std::string& target, const std::string& name, uid_t owner) {
    fs::create_symlink(target, root + "/" + name);
    ASSERT_EQ(lchown((root + "/" + name).c_str(), owner, owner), 0);
  }
  // mkdir's mode is reduced by the umask, so the folder is made 0700 and chmod then sets the exact
  // mode, sticky bit included. Owner and group both become the uid given, root by default.
  void Dir(const std::string& name, mode_t mode, uid_t owner = 0) {
    std::string path = root + "/" + name;
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
  }

  // temp holds the temporary folder. root is its path, put in front of every path the tests name.
  testsupport::TempDir temp;
  std::string root;
};

// A link is followed only when neither the link nor the folder holding it can be changed by
// another account. An empty reason goes with an opened folder.
TEST_F(SafePathTest, FollowsOnlyLinksThatRootControls) {
  // The uid as text, for building the expected messages.
  const std::string u = std::to_string(kUser);
  struct {
    std::string path;   // below the fixture unless absolute-marked
    std::string opens;  // the folder expected, or empty for a refusal
    std::string why;
  } cases[] = {
      {"/safe/target", "/safe/target", ""},
      {"/safe/target/", "/safe/target", ""},
      {"/safe/./target//inner/..", "/safe/target", ""},
      {"/safe/abs", "/safe/target", ""},
      {"/safe/rel/inner", "/safe/target/inner", ""},
      {"/safe/up", "/safe/target", ""},
      {"/user/real", "/user/real", ""},  // a user's folder with no link on the way
      {"/group", "/group", ""},          // the folder named may be writable by others
      {"/sticky/sub", "/sticky/sub", ""},
      {"/user/app", "", "a link in a folder that uid " + u + " can write"},
      {"/user/app/inner", "", "a link in a folder that uid " + u + " can write"},
      {"/safe/touser", "", "a link in a folder that uid " + u + " can write"},
      {"/group/app", "",
       root + "/group can be renamed in by group " + u + "; chmod +t or chmod g-w on it"},
      {"/sticky/app", "", "a link in a folder that anyone can write"},
      {"/safe/userlink", "", "a link owned by uid " + u},
  };
  for (const auto& c : cases) ExpectOpens(c.path, c.opens, c.why);
}

// Each refusal names the topmost folder that others may rename in, even when the path reaches that
// folder through "..".
TEST_F(SafePathTest, FoldersBelowAFolderOthersMayRenameInAreRefusedNamingIt) {
  // Whoever may rename in a folder above the one named can put another
  // folder (a root-only one of theirs to see emptied) under that name.
  const std::string u = std::to_string(kUser);
  struct {
    std::string path;
    std::string why;
  } cases[] = {
      {"/group/sub", "/group can be renamed in by group " + u + "; chmod +t or chmod g-w on it"},
      {"/world/sub", "/world can be renamed in by anyone; chmod +t or chmod o-w on it"},
      {"/both/sub", "/both can be renamed in by anyone; chmod +t or chmod go-w on it"},
      {"/user/real/shared/sub",
       "/user/real/shared can be renamed in by group " + u + "; chmod +t or chmod g-w on it"},
      {"/safe/../group/sub/..",
       "/group can be renamed in by group " + u + "; chmod +t or chmod g-w on it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    platform::TDirHandle handle = platform::OpenDirectorySafely(root + c.path, why);
    EXPECT_FALSE(handle.Valid());
    EXPECT_EQ(errno, EPERM);
    // Messages begin with the absolute path, so the fixture root is put in front of each expected
    // text.
    EXPECT_EQ(why, root + c.why);
  }
}

// Once the path enters a user's folder, every folder below it must belong to that same user. A
// user's folder inside root's sticky one is still accepted.
TEST_F(SafePathTest, BelowAUsersFolderEverythingMustBeThatUsers) {
  // The owner of a folder can rename anything in it, sticky or not: below it
  // another owner's folder can be theirs to swap in under the name.
  const std::string u = std::to_string(kUser), o = std::to_string(kOther);
  // Builds the expected refusal. "at" is the folder reached, with its owner; "in" is the user's
  // folder whose owner can rename it. "in" is the first user folder on the path, not the parent:
  // for /user/real/rootowned it is /user, not /user/real.
  auto refusal = [&](const std::string& at, const std::string& owner, const std::string& in) {
    return root + at + " belongs to uid " + owner + ", inside " + root + in + " of uid " + u +
           ", who can rename it; chown " + u + " " + root + at +
           " if it is meant to be theirs, else chown root " + root + in;
  };
  struct {
    std::string path;
    std::string opens;  // the folder expected, or empty for a refusal
    std::string why;
  } cases[] = {
      {"/user/real/mine/deep", "/user/real/mine/deep", ""},
      {"/usticky", "/usticky", ""},
      {"/sticky/usub", "/sticky/usub", ""},  // from root's into a user's
      {"/user/real/mine/..", "/user/real", ""},
      {"/user/real/rootowned", "", refusal("/user/real/rootowned", "0", "/user")},
      {"/user/real/rootowned/", "", refusal("/user/real/rootowned", "0", "/user")},
      {"/user/real/other", "", refusal("/user/real/other", o, "/user")},
      {"/usticky/rootowned", "", refusal("/usticky/rootowned", "0", "/usticky")},
      {"/usticky/other", "", refusal("/usticky/other", o, "/usticky")},
      {"/sticky/usub/rootowned", "", refusal("/sticky/usub/rootowned", "0", "/sticky/usub")},
      {"/user/../safe", "",
       root + "/user/.. leads back out of " + root + "/user of uid " + u +
           "; configure the path without \"..\""},
  };
  for (const auto& c : cases) ExpectOpens(c.path, c.opens, c.why);
}

// Run as uid 1000, the walk follows that user's own links. Such a link may not lead out of the
// user's folders, and a folder reached through it must still be the user's.
TEST_F(SafePathTest, TheProcesssOwnUserIsAUserLikeAnyOther) {
  // Run as the user, the walk follows the user's own links; what they lead to
  // must still be the user's alone.
  const std::string u = std::to_string(kUser);
  // The temporary folder may be closed to others; 0755 lets uid 1000 walk into it once euid
  // changes.
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  struct {
    std::string path;
    std::string opens;
    std::string why;
  } cases[] = {
      {"/user/ulink", "/user/real", ""},
      {"/user/uabs", "",
       root + "/user/uabs leads out of " + root + "/user of uid " + u +
           ", who can change where it leads; configure the folder it leads to"},
      {"/safe/userlink", "",
       root + "/safe/target belongs to uid 0, reached through " + root + "/safe/userlink of uid " +
           u + ", who can change where it leads; configure the folder it leads to"},
      {"/user/real/uup/../safe", "",
       root + "/user/.. leads back out of " + root + "/user of uid " + u +
           "; configure the path without \"..\""},
      {"/user/rootlink", "",
       root + "/user/rootlink belongs to uid 0, inside " + root + "/user of uid " + u +
           ", who can rename it; chown -h " + u + " " + root +
           "/user/rootlink if it is meant to be theirs, else chown root " + root + "/user"},
  };
  // No assertion runs while euid is the user. Results are kept and checked only after seteuid(0),
  // so a failure cannot return early and leave the process as uid 1000 for later tests.
  ASSERT_EQ(seteuid(kUser), 0);
  std::vector<std::string> whys;
  std::vector<bool> opened;
  for (const auto& c : cases) {
    std::string why = "stale";
    platform::TDirHandle handle = platform::OpenDirectorySafely(root + c.path, why);
    whys.push_back(why);
    // For refusals, opens is empty, so a handle would be compared with root itself. A valid handle
    // there still fails the check below, because a refusal expects nothing opened.
    opened.push_back(handle.Valid() && SameFile(handle, root + c.opens));
  }
  ASSERT_EQ(seteuid(0), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(whys[i], cases[i].why);
    EXPECT_EQ(opened[i], !cases[i].opens.empty());
  }
}

// These paths are refused by their form alone: a NUL byte anywhere, a relative path, or an empty
// one.
TEST_F(SafePathTest, PathsThatAreNotPlainAbsolutePathsAreRefused) {
  struct {
    std::string path;
    const char* why;
  } cases[] = {
      {root + "/safe/target" + std::string(1, '\0') + "/inner", "the path holds a NUL byte"},
      {std::string("\0", 1), "the path holds a NUL byte"},
      {"safe/target", "not an absolute path"},
      {"./safe", "not an absolute path"},
      {"", "not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The working folder moves to root, where "safe/target" and "./safe" exist, so the refusal
    // cannot come from a missing folder. The old working folder is restored before the checks.
    std::string cwd = fs::current_path();
    fs::current_path(root);
    std::string why;
    platform::TDirHandle handle = platform::OpenDirectorySafely(c.path, why);
    fs::current_path(cwd);
    EXPECT_FALSE(handle.Valid());
    EXPECT_EQ(why, c.why);
  }
}

// System errors come back through errno with the reason left empty, which tells them apart from
// refusals.
TEST_F(SafePathTest, SystemFailuresComeBackWithTheirReason) {
  struct {
    std::string path;
    int err;
  } cases[] = {
      {root + "/missing", ENOENT},
      {root + "/safe/file", ENOTDIR},
      {root + "/safe/file/x", ENOTDIR},
      {root + "/safe/loop", ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why = "stale";
    platform::TDirHandle handle = platform::OpenDirectorySafely(c.path, why);
    EXPECT_FALSE(handle.Valid());
    EXPECT_EQ(errno, c.err);
    EXPECT_EQ(why, "");
  }
}

// lstat does not follow a final link, so an entry reported as the link /safe/abs matches only the
// link, not its target.
bool SameEntry(const struct stat& st, const std::string& path) {
  struct stat other {};
  return lstat(path.c_str(), &other) == 0 && st.st_dev == other.st_dev && st.st_ino == other.st_ino;
}

TEST_F(SafePathTest, WalkStopsWhereItsPolicySaysAndNamesTheComponent) {
  using platform::TWalkStop;
  // A component that is neither folder nor link. The walk must stop at it with NotAFolder.
  ASSERT_EQ(mkfifo((root + "/safe/fifo").c_str(), 0644), 0);
  using platform::TFolderRule;
  // As the cases show, the first rule checks the folders on the way and the second checks the
  // folder reached. strict, whose two flags are false, stops at the first link and at any "..".
  const platform::TPathWalkPolicy lenient{TFolderRule::Any, TFolderRule::Any, true, true};
  const platform::TPathWalkPolicy trusting{TFolderRule::Trusted, TFolderRule::Trusted, true, true};
  const platform::TPathWalkPolicy strict{TFolderRule::Trusted, TFolderRule::Trusted, false, false};
  const platform::TPathWalkPolicy unrenamed{TFolderRule::NotRenamable, TFolderRule::Any, true,
                                            true};
  const platform::TPathWalkPolicy ownFolder{TFolderRule::Trusted, TFolderRule::TrustedStrict, true,
                                            true};
  // keepUserOwner adds a rule below a user's folder: the walk stops with OwnerChange at the first
  // folder of another owner and names that folder.
  platform::TPathWalkPolicy userKept = unrenamed;
  userKept.keepUserOwner = true;
  struct {
    const char* title;
    platform::TPathWalkPolicy policy;
    std::string path;  // below the fixture
    TWalkStop stop;
    std::string at;  // the path reported, below the fixture
  } cases[] = {
      {"a user's folder, unchecked", lenient, "/user/real", TWalkStop::None, "/user/real"},
      {"a user's folder, checked", trusting, "/user/real", TWalkStop::UntrustedFolder, "/user"},
      {"a folder the group can write", trusting, "/group", TWalkStop::UntrustedFolder, "/group"},
      {"a sticky folder passes", strict, "/sticky", TWalkStop::None, "/sticky"},
      {"below a folder the group may rename in", unrenamed, "/group/sub",
       TWalkStop::UntrustedFolder, "/group"},
      {"the folder reached may be writable by anyone", unrenamed, "/group", TWalkStop::None,
       "/group"},
      {"below a user's own folder", unrenamed, "/user/real", TWalkStop::None, "/user/real"},
      {"below a sticky folder", unrenamed, "/sticky/sub", TWalkStop::None, "/sticky/sub"},
      {"sticky does not help the folder reached", ownFolder, "/sticky", TWalkStop::UntrustedFolder,
       "/sticky"},
      {"strict only for the folder reached", ownFolder, "/sticky/sub", TWalkStop::None,
       "/sticky/sub"},
      {"root's folder in a user's, unchecked", unrenamed, "/user/real/rootowned", TWalkStop::None,
       "/user/real/rootowned"},
      {"root's folder in a user's", userKept, "/user/real/rootowned/x", TWalkStop::OwnerChange,
       "/user/real/rootowned"},
      {"another user's folder in a user's", userKept, "/user/real/other", TWalkStop::OwnerChange,
       "/user/real/other"},
      {"root's folder in a user's sticky one", userKept, "/usticky/rootowned",
       TWalkStop::OwnerChange, "/usticky/rootowned"},
      {"a user's folders all the way", userKept, "/user/real/mine/deep", TWalkStop::None,
       "/user/real/mine/deep"},
      {"a user's folder in root's sticky one", userKept, "/sticky/usub", TWalkStop::None,
       "/sticky/usub"},
      {"a followed link is walked as its target", trusting, "/safe/abs/inner", TWalkStop::None,
       "/safe/target/inner"},
      {"no link followed", strict, "/safe/abs", TWalkStop::UntrustedLink, "/safe/abs"},
      {"\"..\" goes back from the link's target", lenient, "/safe/rel/inner/../..", TWalkStop::None,
       "/safe"},
      {"\"..\" refused", strict, "/safe/../safe", TWalkStop::DotDot, "/safe/.."},
      {"a FIFO is not waited on", lenient, "/safe/fifo/x", TWalkStop::NotAFolder, "/safe/fifo"},
      {"missing", strict, "/safe/none/x", TWalkStop::SystemError, "/safe/none"},
  };
  // SIGALRM's default action ends the process, so a walk blocked on opening the FIFO fails the run
  // instead of hanging it.
  alarm(30);  // a walk that opened the FIFO for real would hang here
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const platform::TPathWalk walk = platform::WalkPath(root + c.path, c.policy);
    EXPECT_EQ(walk.stop, c.stop);
    EXPECT_EQ(walk.path, root + c.at);
    // A folder is held only when the walk ran to the end. error carries errno only for the missing
    // component.
    EXPECT_EQ(walk.folder.Valid(), c.stop == TWalkStop::None);
    EXPECT_EQ(walk.error, c.stop == TWalkStop::SystemError ? ENOENT : 0);
    // A missing component has no entry for lstat to match, so its entry and holder are not
    // compared; nor are those of a refused "..".
    if (c.stop == TWalkStop::SystemError || c.stop == TWalkStop::DotDot) continue;
    // What is reported is what the path names and the folder holding it.
    EXPECT_TRUE(SameEntry(walk.entry, root + c.at));
    // The holder is the parent of the reported path. For /safe/abs/inner that parent is
    // /safe/target, because a followed link is reported as its target.
    EXPECT_TRUE(SameEntry(walk.holder, fs::path(root + c.at).parent_path().string()));
  }
  // Cancels the pending alarm so it cannot fire in a later test.
  alarm(0);
}

// Missing folders are made one after another, each with exactly createMode. Where a lookup is
// refused, the walk stops before making anything.
TEST_F(SafePathTest, WalkCreatesMissingFoldersWithTheModeAskedOnlyWhereItMayLookUp) {
  using platform::TFolderRule;
  platform::TPathWalkPolicy policy{TFolderRule::Trusted, TFolderRule::TrustedStrict, true, true};
  policy.createMode = 0755;
  // Under umask 077 a masked mkdir would give 0700, so expecting 0755 below shows the mode is set
  // whatever the mask.
  const mode_t oldMask = umask(077);  // the mode asked for wins over the umask
  const platform::TPathWalk made = platform::WalkPath(root + "/safe/new/a/b", policy);
  umask(oldMask);
  ASSERT_EQ(made.stop, platform::TWalkStop::None);
  for (const char* folder : {"/safe/new", "/safe/new/a", "/safe/new/a/b"}) {
    struct stat st {};
    ASSERT_EQ(lstat((root + folder).c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << folder;
  }
  struct {
    const char* title;
    std::string path;
    std::string notCreated;
  } refused[] = {
      {"in a user's folder", "/user/real/logs", "/user/real/logs"},
      {"through a link the user placed", "/safe/userlink/made", "/safe/target/made"},
      {"in a folder the group may write", "/group/logs", "/group/logs"},
  };
  // Each case checks where the folder would have landed. For the user's link that place is inside
  // /safe/target, where the link leads.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.title);
    const platform::TPathWalk walk = platform::WalkPath(root + c.path, policy);
    EXPECT_NE(walk.stop, platform::TWalkStop::None);
    EXPECT_FALSE(fs::exists(root + c.notCreated));
  }
}

// Runs without the fixture and without root. "/" opens as itself; where /var/run is a link, it is
// followed to /run.
TEST(SafePath, SystemLinksOwnedByRootAreFollowed) {
  std::string why;
  platform::TDirHandle top = platform::OpenDirectorySafely("/", why);
  ASSERT_TRUE(top.Valid());
  EXPECT_TRUE(SameFile(top, "/"));
  struct stat st {};
  if (lstat("/var/run", &st) != 0 || !S_ISLNK(st.st_mode))
    GTEST_SKIP() << "/var/run is no link here";
  platform::TDirHandle run = platform::OpenDirectorySafely("/var/run", why);
  ASSERT_TRUE(run.Valid()) << why;
  EXPECT_TRUE(SameFile(run, "/run"));
}

}  // namespace
