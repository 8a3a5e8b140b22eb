#include "platform/files/folder_create.h"

#include "platform/files/files.h"
#include "platform/files/path_walk.h"
#include "platform/files/posix_error.h"

namespace platform {
namespace {

// The path without its trailing delimiters ("/" stays "/").
std::string WithoutTrailingDelimiters(std::string path) {
  while (path.size() > 1 && path.back() == PathDelim) path.pop_back();
  return path;
}

// Why `st` fails the rule its walk asked of it.
std::string FolderDistrust(const struct stat& st) {
  if (!TrustedOwner(st.st_uid)) return "owned by uid " + std::to_string(st.st_uid);
  return "writable by group or others";
}

// Why the link `link` in `holder` may not be followed: who could have put it
// there.
std::string LinkDistrust(const struct stat& holder, const struct stat& link) {
  if (!TrustedOwner(holder.st_uid))
    return "a link in a folder of uid " + std::to_string(holder.st_uid);
  if (!TrustedOwner(link.st_uid)) return "a link of uid " + std::to_string(link.st_uid);
  return "a link in a folder writable by group or others";
}

}  // namespace

TTrustedFolder CreateTrustedFolder(const std::string& dir, mode_t mode) {
  TPathWalkPolicy policy;
  policy.above = TFolderRule::Trusted;
  policy.reached = TFolderRule::TrustedStrict;
  policy.followLinks = true;
  policy.dotDotGoesBack = true;
  policy.createMode = mode;
  TPathWalk walk = WalkPath(dir, policy);
  TTrustedFolder result;
  std::string why;
  switch (walk.stop) {
    case TWalkStop::None:
      result.folder = std::move(walk.folder);
      return result;
    case TWalkStop::HoldsNul:
      result.reason = "the path holds a NUL byte";
      return result;
    case TWalkStop::NotAbsolute:
      result.reason = "not an absolute path";
      return result;
    case TWalkStop::SystemError:
      result.error = walk.error;
      why = SystemReason(walk.error);
      break;
    case TWalkStop::NotAFolder:
      why = "is not a folder";
      break;
    case TWalkStop::UntrustedFolder:
      result.refused = true;
      why = FolderDistrust(walk.entry);
      break;
    case TWalkStop::UntrustedLink:
      result.refused = true;
      why = "is " + LinkDistrust(walk.holder, walk.entry);
      break;
    case TWalkStop::DotDot:  // ".." goes back under this policy
      why = "\"..\" in the path";
      break;
    case TWalkStop::OwnerChange:  // cannot happen: this walk does not keep a user's owner
      result.refused = true;
      why = "is refused";
      break;
  }
  const bool itself = walk.path == WithoutTrailingDelimiters(dir);
  if (walk.stop == TWalkStop::SystemError)
    result.reason = itself ? why : walk.path + ": " + why;
  else if (walk.stop == TWalkStop::UntrustedFolder)
    result.reason = itself ? why : walk.path + " is " + why;
  else
    result.reason = walk.path + " " + why;
  return result;
}

}  // namespace platform
