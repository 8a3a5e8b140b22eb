#include "platform/safe_path.h"

#include <cerrno>

#include "platform/path_walk.h"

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

TDirHandle Refuse(std::string& why, std::string reason) {
  why = std::move(reason);
  errno = EPERM;
  return TDirHandle();
}

}  // namespace

TDirHandle OpenDirectorySafely(const std::string& path, std::string& why) {
  why.clear();
  // Folders on the way may be anyone's (a user's own home is theirs to
  // rearrange), but none may let others rename in it: a folder renamed onto
  // the configured name would have root clean it. The links among them are
  // another way elsewhere. The folder reached may be anyone's, any mode: the
  // walk inside it never follows a link.
  TPathWalkPolicy policy;
  policy.above = TFolderRule::NotRenamable;
  policy.reached = TFolderRule::Any;
  policy.followLinks = true;
  policy.dotDotGoesBack = true;
  TPathWalk walk = WalkPath(path, policy);
  switch (walk.stop) {
    case TWalkStop::None:
      return std::move(walk.folder);
    case TWalkStop::HoldsNul:
      return Refuse(why, "the path holds a NUL byte");
    case TWalkStop::NotAbsolute:
      return Refuse(why, "not an absolute path");
    case TWalkStop::UntrustedFolder:
      return Refuse(why, RenamableRefusal(walk.path, walk.entry));
    case TWalkStop::UntrustedLink:
      return Refuse(why, LinkRefusal(walk.holder, walk.entry));
    case TWalkStop::NotAFolder:
      errno = ENOTDIR;
      return TDirHandle();
    default:
      errno = walk.error;
      return TDirHandle();
  }
}

}  // namespace platform
