#pragma once
// Resolving an absolute path as root, one component at a time from "/", so
// that links and folders other users control cannot lead elsewhere. The one
// walk behind the configured directories, the settings file and the program
// that systemd is to run; each says through a small policy how strict it is
// and words its own messages from what the walk reports.
//
// Each component is opened relative to the folder before it without
// following links (openat O_DIRECTORY | O_NOFOLLOW) and checked on the
// descriptor that was opened. A link is followed only where
// LinkMayBeFollowed allows it (so /var/run -> /run works, a link planted in
// a user's folder does not), at most 40 in one path as the kernel allows.
//
// Threads: any; nothing is shared.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/files/fd_handle.h"

namespace platform {

// Root or this process's effective user: the only owners trusted.
bool TrustedOwner(uid_t uid);
// Group or others may write it.
bool WritableByOthers(const struct stat& st);

enum class TTrust {
  Trusted,
  OtherOwner,        // owned by a user other than root or this process's
  WritableByOthers,  // group or others may write it
};
// Whether nobody but root and this process's user can change what `st`
// describes. With `stickyHelps`, a sticky folder (as /tmp) writable by others
// is trusted: there only an entry's owner may replace the entry.
TTrust TrustOf(const struct stat& st, bool stickyHelps);

// A link in `folder` may be followed when the folder is trusted and not
// writable by group or others (sticky or not), and the link is owned by a
// trusted owner: only they can have placed it.
bool LinkMayBeFollowed(const struct stat& folder, const struct stat& link);

// The components of `path` in order, split at "/": empty ones and "." are
// left out, ".." is kept for the caller to resolve.
std::vector<std::string> PathComponents(const std::string& path);

// The target of the link `name` in the folder `at`, or with an empty `name`
// of the link `at` itself (opened O_PATH | O_NOFOLLOW), whatever its length.
// False, errno set, when it is no link (EINVAL) or cannot be read.
bool ReadLink(int at, const std::string& name, std::string& target);

// What a folder on the walk must be.
enum class TFolderRule {
  Any,           // anyone's, any mode
  NotRenamable,  // not writable by group or others unless sticky: only its
                 // owner (and root) can rename or plant entries in it
  Trusted,       // TrustOf(st, true): a trusted owner's, and not writable by
                 // group or others unless sticky
  TrustedStrict  // TrustOf(st, false): as Trusted, and sticky does not help
};
// Whether `st` meets `rule`.
bool FolderMeets(const struct stat& st, TFolderRule rule);

struct TPathWalkPolicy {
  // Every folder a name is looked up in ("/" first) must meet this rule:
  // the folders above the one reached, whatever links led through them.
  TFolderRule above = TFolderRule::Any;
  // The folder reached must meet this rule.
  TFolderRule reached = TFolderRule::Any;
  // Follow the links LinkMayBeFollowed allows; false: every link stops.
  bool followLinks = true;
  // ".." goes back to the folder the path came from; false: ".." stops.
  bool dotDotGoesBack = true;
  // Not 0: a missing folder is created with mkdirat in the folder before it
  // (which has met `above`), given exactly this mode whatever the umask, and
  // walked into like any other.
  mode_t createMode = 0;
  // Once the walk has passed a folder or followed link owned by a user other
  // than root, every later component must be owned by that same user: they
  // can rename anything in their folder, sticky or not, and so put another
  // owner's folder under the name looked up next. The folder ".." goes back
  // to and the "/" an absolute link target starts from are later components
  // too. This process's own user, when not root, counts as such a user.
  bool keepUserOwner = false;
};

// The owner rule of keepUserOwner, one component at a time: once a
// component of a user other than root has been passed, every later one must
// be that user's. A walk below a configured folder keeps it too.
class TOwnerRule {
 public:
  // Whether a component owned by `uid` may come next. The first one of a
  // user other than root makes that user the only owner allowed after it.
  bool Admits(uid_t uid) {
    if (fPassed) return uid == fUser;
    if (uid != 0) {
      fPassed = true;
      fUser = uid;
    }
    return true;
  }
  bool Passed() const { return fPassed; }
  uid_t User() const { return fUser; }

 private:
  bool fPassed = false;
  uid_t fUser = 0;
};

enum class TWalkStop {
  None,             // the folder was reached
  HoldsNul,         // the path holds a NUL byte
  NotAbsolute,      // the path does not start with "/"
  SystemError,      // `error` holds the errno (ENOENT, EACCES, ELOOP, ...)
  NotAFolder,       // `entry` is neither a folder nor a link
  UntrustedFolder,  // `entry` is a folder that fails its folder rule
  UntrustedLink,    // `entry` is a link that may not be followed
  DotDot,           // ".." where the policy does not go back
  OwnerChange,      // `entry` is not owned by the user of `user` (keepUserOwner)
};

struct TPathWalk {
  TWalkStop stop = TWalkStop::None;
  // Reached: the folder, opened O_RDONLY | O_DIRECTORY.
  TFdHandle folder;
  // The folder reached or the component the walk stopped at, as walked from
  // "/" (the target's components take a followed link's place): "/run/x"
  // for "/var/run/x". The path itself for HoldsNul and NotAbsolute.
  std::string path;
  struct stat entry {};   // what `path` names, unless stopped before opening it
  struct stat holder {};  // the folder holding it ("/" holds itself)
  int error = 0;          // SystemError: the errno
  // UntrustedFolder: the rule `entry` failed.
  TFolderRule failedRule = TFolderRule::Any;
  // With keepUserOwner: the first component of a user other than root that
  // the walk passed, as walked, and what it is; empty when it passed none.
  // OwnerChange names it; a folder reached lies below it.
  std::string userPath;
  struct stat user {};
  // OwnerChange where a ".." or a link with an absolute target led out of
  // that user's folders: the step, as walked ("/srv/u/.." or the link).
  std::string step;
};

// Walks `path` to the folder it names under `policy`.
TPathWalk WalkPath(const std::string& path, const TPathWalkPolicy& policy);

}  // namespace platform
