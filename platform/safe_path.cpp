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

TDirHandle Refuse(std::string& why, std::string reason) {
  why = std::move(reason);
  errno = EPERM;
  return TDirHandle();
}

}  // namespace

TDirHandle OpenDirectorySafely(const std::string& path, std::string& why) {
  why.clear();
  // Folders on the way may be anyone's: the walk inside them is safe, only
  // the links among them are a way elsewhere.
  TPathWalkPolicy policy;
  policy.above = TFolderRule::Any;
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
