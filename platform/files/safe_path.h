#pragma once
// Opening a configured directory by its path as root, without being led
// elsewhere by links that other users control.
//
// The path is resolved by WalkPath (path_walk.h): one component at a time
// from "/", each opened relative to the folder before it without following
// links. A link on the way is followed only when the link and the folder
// holding it are owned by root or by the process's own user and that folder
// is not writable by group or others (so /var/run -> /run works, a link
// planted in a user's folder does not). The folders above the one named may
// be anyone's but must not be writable by group or others unless sticky:
// whoever may rename in one of them could put another folder in place of
// the one named. Once the walk has passed a folder or link of a user other
// than root (this process's user included), every later component, the
// folder named too, must be that user's: the owner of a folder can rename
// anything in it, sticky or not. Otherwise the folder named may be anyone's,
// any mode: the walk below it never follows a link. ".." goes back to the
// folder the path came from.
//
// Threads: any; nothing is shared.
#include <string>

#include "platform/files/safe_walk.h"

namespace platform {

// The first folder (or followed link) of a user other than root on the way
// to a configured folder: that folder lies below it, and a walk inside it
// may enter only that user's folders.
struct TUserFolder {
  std::string path;  // as walked; empty when the way passed none
  uid_t uid = 0;
  bool link = false;
};

// The directory `path` names, opened O_RDONLY | O_DIRECTORY. On failure the
// handle is invalid and either
// - `why` says why the path is refused (a NUL byte in it, not absolute, a
//   link that may not be followed, a folder above that others may rename in,
//   a component of another owner inside a user's folder, named in `why` as
//   walked), errno EPERM; or
// - `why` is empty and errno holds the system's reason (ENOENT, ENOTDIR for
//   a component that is no folder, ELOOP for more than 40 links, EMFILE, ...).
// On success `user`, when given, receives the user's folder the way passed.
TDirHandle OpenDirectorySafely(const std::string& path, std::string& why,
                               TUserFolder* user = nullptr);

// Why `path`, owned by `uid` (a link when `link`), is refused below `user`'s
// folder, who can rename it or change where it leads, and what mends it.
std::string OwnerChangeRefusal(const std::string& path, uid_t uid, bool link,
                               const TUserFolder& user);

}  // namespace platform
