#include "platform/files/safe_path.h"

#include <cerrno>

#include "platform/files/path_walk.h"

namespace platform {
namespace {

// Why the link `link` in `folder` may not be followed.
std::string LinkRefusal(const struct stat& folder, const struct stat& link) {
  if (!TrustedOwner(folder.st_uid))
    return "a link in a folder that uid " + std::to_string(folder.st_uid) + " can write";
  if (folder.st_mode & S_IWOTH) return "a link in a folder that anyone can write";
  if (folder.st_mode & S_IWGRP)
    return "a link in a folder that group " + std::to_string(folder.st_gid) + " can write";
  return "a link owned by uid " + std::to_string(link.st_uid);
}

// Why a configured folder below `folder` (at `path`) is refused: others may
// rename in it, so the name below it can be made to mean another folder.
std::string RenamableRefusal(const std::string& path, const struct stat& folder) {
  const bool group = folder.st_mode & S_IWGRP, others = folder.st_mode & S_IWOTH;
  const std::string who = others ? "anyone" : "group " + std::to_string(folder.st_gid);
  const std::string bits = std::string(group ? "g" : "") + (others ? "o" : "");
  return path + " can be renamed in by " + who + "; chmod +t or chmod " + bits + "-w on it";
}

constexpr const char* kRelink = ", who can change where it leads; configure the folder it leads to";

// The user's folder the walk passed.
TUserFolder UserOf(const TPathWalk& walk) {
  return {walk.userPath, walk.user.st_uid, S_ISLNK(walk.user.st_mode)};
}

// Why the component the walk stopped at is refused: it is not owned by the
// user whose folder (or link) the walk passed before it, and that user can
// rename it away and put another folder in its place; or a ".." or a link
// led back out of that user's folders.
std::string OwnerRefusal(const TPathWalk& walk) {
  const TUserFolder user = UserOf(walk);
  if (!user.link && !walk.step.empty()) {
    const std::string of = user.path + " of uid " + std::to_string(user.uid);
    const size_t n = walk.step.size();
    if (n >= 3 && walk.step.compare(n - 3, 3, "/..") == 0)
      return walk.step + " leads back out of " + of + "; configure the path without \"..\"";
    return walk.step + " leads out of " + of + kRelink;
  }
  return OwnerChangeRefusal(walk.path, walk.entry.st_uid, S_ISLNK(walk.entry.st_mode), user);
}

TDirHandle Refuse(std::string& why, std::string reason) {
  why = std::move(reason);
  errno = EPERM;
  return TDirHandle();
}

}  // namespace

std::string OwnerChangeRefusal(const std::string& path, uid_t uid, bool link,
                               const TUserFolder& user) {
  const std::string owner = std::to_string(user.uid);
  const std::string of = user.path + " of uid " + owner;
  const std::string belongs = path + " belongs to uid " + std::to_string(uid);
  if (user.link) return belongs + ", reached through " + of + kRelink;
  return belongs + ", inside " + of + ", who can rename it; " + (link ? "chown -h " : "chown ") +
         owner + " " + path + " if it is meant to be theirs, else chown root " + user.path;
}

TDirHandle OpenDirectorySafely(const std::string& path, std::string& why, TUserFolder* user) {
  why.clear();
  // Folders on the way may be anyone's (a user's own home is theirs to
  // rearrange), but none may let others rename in it: a folder renamed onto
  // the configured name would have root clean it. For the same reason, below
  // a user's folder everything must be that user's: they can rename another
  // owner's folder onto the name, sticky or not. The links among them are
  // another way elsewhere. The folder reached may be any mode: the walk
  // inside it never follows a link.
  TPathWalkPolicy policy;
  policy.above = TFolderRule::NotRenamable;
  policy.reached = TFolderRule::Any;
  policy.followLinks = true;
  policy.dotDotGoesBack = true;
  policy.keepUserOwner = true;
  TPathWalk walk = WalkPath(path, policy);
  switch (walk.stop) {
    case TWalkStop::None:
      if (user) *user = UserOf(walk);
      return std::move(walk.folder);
    case TWalkStop::HoldsNul:
      return Refuse(why, "the path holds a NUL byte");
    case TWalkStop::NotAbsolute:
      return Refuse(why, "not an absolute path");
    case TWalkStop::UntrustedFolder:
      return Refuse(why, RenamableRefusal(walk.path, walk.entry));
    case TWalkStop::UntrustedLink:
      return Refuse(why, LinkRefusal(walk.holder, walk.entry));
    case TWalkStop::OwnerChange:
      return Refuse(why, OwnerRefusal(walk));
    case TWalkStop::NotAFolder:
      errno = ENOTDIR;
      return TDirHandle();
    default:
      errno = walk.error;
      return TDirHandle();
  }
}

}  // namespace platform
