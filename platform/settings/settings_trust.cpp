/*
 * Opens the service's settings file only after the folders leading to it have been checked.
 * OpenTrustedSettings makes the folder absolute and walks it with WalkPath, requiring every folder
 * above and the folder reached to be trusted. Each way the walk can stop becomes either an invalid
 * handle or a FileOpenError naming the file. The file is then opened relative to the descriptor
 * the walk returned, and that same descriptor is checked and returned.
 */
#include "platform/settings/settings_trust.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/files/path_walk.h"
#include "platform/files/posix_error.h"

namespace platform {
namespace {

// Empty when an entry with these attributes is trusted, else the reason.
std::string Distrust(const struct stat& st, const std::string& path, bool stickyHelps) {
  // Turns TrustOf's verdict into the message FileOpenError carries; stickyHelps is passed through,
  // and Trusted gives the empty string that callers test for.
  switch (TrustOf(st, stickyHelps)) {
    case TTrust::OtherOwner:
      return "\"" + path + "\" is owned by another user (uid " + std::to_string(st.st_uid) + ")";
    case TTrust::WritableByOthers:
      return "\"" + path + "\" is writable by group or others";
    case TTrust::Trusted:
      break;
  }
  return {};
}

// A relative folder is joined to the working folder, so "Purgeway/" under /srv becomes
// "/srv/Purgeway/"; when getcwd fails it comes back relative, which the switch's last case
// reports.
std::string Absolute(const std::string& folder) {
  if (!folder.empty() && folder[0] == PathDelim) return folder;
  std::string cwd(PATH_MAX, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return folder;
  cwd.resize(cwd.find('\0'));
  return IncludeTrailingPathDelimiter(cwd) + folder;
}

// The settings folder, every folder above it checked; invalid when a folder
// on the way does not exist (or is a file). Raises for the rest.
TFdHandle OpenSettingsFolder(const std::string& folder, const std::string& file) {
  TPathWalkPolicy policy;
  policy.above = TFolderRule::Trusted;
  policy.reached = TFolderRule::Trusted;
  policy.followLinks = true;
  policy.dotDotGoesBack = true;
  TPathWalk walk = WalkPath(Absolute(folder), policy);
  // A missing folder (ENOENT) or a file where a folder was expected means there is nothing to read
  // and gives an invalid handle; every other stop raises.
  switch (walk.stop) {
    case TWalkStop::None:
      break;
    case TWalkStop::NotAFolder:
      return {};
    case TWalkStop::SystemError:
      if (walk.error == ENOENT) return {};
      throw FileOpenError(file, walk.error);
    case TWalkStop::UntrustedFolder:
      throw FileOpenError(file, Distrust(walk.entry, walk.path, true));
    case TWalkStop::UntrustedLink:
      throw FileOpenError(file,
                          "\"" + walk.path + "\" is a link that another user can have placed");
    case TWalkStop::HoldsNul:
      throw FileOpenError(file, "the folder's path holds a NUL byte");
    default:  // relative only when the working folder is unknown
      throw FileOpenError(file, "\"" + walk.path + "\" is not an absolute path");
  }
  // The settings folder itself: being sticky does not make it safe.
  if (const std::string reason = Distrust(walk.entry, walk.path, false); !reason.empty())
    throw FileOpenError(file, reason);
  return std::move(walk.folder);
}

}  // namespace

TFileHandle OpenTrustedSettings(const std::string& folder, const std::string& name) {
  const std::string path = folder.empty() ? name : IncludeTrailingPathDelimiter(folder) + name;
  const TFdHandle dir = OpenSettingsFolder(folder, path);
  if (!dir.Valid()) return {};
  // O_NOFOLLOW makes a final link fail with ELOOP, and O_NONBLOCK keeps a FIFO from blocking the
  // open until the checks below refuse it.
  TFileHandle file(openat(dir.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP) throw FileOpenError(path, "\"" + path + "\" is a link");
    throw FileOpenError(path, errno);
  }
  struct stat st {};
  if (fstat(file.Fd(), &st) != 0) throw FileOpenError(path, errno);
  if (const std::string reason = NotRegularFileReason(st); !reason.empty())
    throw FileOpenError(path, reason);
  if (const std::string reason = Distrust(st, path, false); !reason.empty())
    throw FileOpenError(path, reason);
  return file;
}

}  // namespace platform
