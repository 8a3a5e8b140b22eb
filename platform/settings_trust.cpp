/*
 * Opens the service's settings file only after walking its folder path from "/" one component at a
 * time and checking each step on its own descriptor. TSettingsPath keeps the folder reached so
 * far. Walk opens each component relative to it without following links, Enter checks each folder
 * moved into, and FollowLink puts a trusted link's target in front of the components still to
 * walk. OpenTrustedSettings then opens the file relative to the last folder's descriptor, so no
 * name is resolved again after its check.
 */
#include "platform/settings_trust.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>

#include "platform/files.h"
#include "platform/posix_error.h"

namespace platform {
namespace {

// Counts every link followed in one walk, across the whole path; the link after the limit raises
// ELOOP.
constexpr int kMaxLinks = 40;

enum class TFolderRole { Above, Settings };

bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool OwnedByUs(const struct stat& st) { return st.st_uid == 0 || st.st_uid == geteuid(); }

// Empty when an entry with these attributes is trusted, else the reason.
std::string Distrust(const struct stat& st, const std::string& path, bool stickyHelps) {
  if (!OwnedByUs(st))
    return "\"" + path + "\" is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  // The sticky bit excuses group or other write access only when stickyHelps is set, which Enter
  // uses for each folder; Walk checks the settings folder again without it.
  if (WritableByOthers(st) && !(stickyHelps && (st.st_mode & S_ISVTX)))
    return "\"" + path + "\" is writable by group or others";
  return {};
}

std::string Join(const std::string& folder, const std::string& name) {
  return IncludeTrailingPathDelimiter(folder) + name;
}

// Splits on "/" and drops empty and "." parts but keeps "..": "/a//./b/" gives {"a", "b"}, and ""
// gives nothing. The loop runs until start == size so that the text after the last "/" is kept.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find(PathDelim, start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return parts;
}

// The folder being walked: its descriptor, its path and its attributes.
struct TStep {
  TFileHandle dir;
  std::string path;
  struct stat st {};
};

class TSettingsPath {
 public:
  explicit TSettingsPath(std::string file) : fFile(std::move(file)) {}

  [[noreturn]] void Refuse(const std::string& reason) const { throw FileOpenError(fFile, reason); }
  [[noreturn]] void Refuse(int err) const { throw FileOpenError(fFile, err); }

  // Enters the checked folder `dir` (opened as `path`).
  void Enter(TFileHandle dir, std::string path) {
    if (!dir.Valid()) Refuse(errno);
    fStep.dir = std::move(dir);
    fStep.path = std::move(path);
    if (fstat(fStep.dir.Fd(), &fStep.st) != 0) Refuse(errno);
    if (const std::string reason = Distrust(fStep.st, fStep.path, true); !reason.empty())
      Refuse(reason);
  }

  // Walks to `folder`; false when a folder on the way does not exist.
  bool Walk(const std::string& folder) {
    std::deque<std::string> parts = Components(folder);
    Enter(TFileHandle(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "/");
    while (!parts.empty()) {
      const std::string name = parts.front();
      parts.pop_front();
      TFileHandle next(
          openat(fStep.dir.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.Valid()) {
        Enter(std::move(next), Join(fStep.path, name));
        continue;
      }
      // ENOENT means a folder is missing, so there is nothing to read; ELOOP or ENOTDIR means the
      // name is a link or a file, and FollowLink tells the two apart.
      if (errno == ENOENT) return false;
      if (errno != ELOOP && errno != ENOTDIR) Refuse(errno);
      if (!FollowLink(name, parts)) return false;
    }
    // The settings folder itself: being sticky does not make it safe.
    if (const std::string reason = Distrust(fStep.st, fStep.path, false); !reason.empty())
      Refuse(reason);
    return true;
  }

  int Folder() const { return fStep.dir.Fd(); }
  const std::string& File() const { return fFile; }

 private:
  // `name` in the current folder is not a folder: a link that is followed
  // when root or we placed it where nobody else could, or (false) a file.
  bool FollowLink(const std::string& name, std::deque<std::string>& parts) {
    struct stat link {};
    const std::string path = Join(fStep.path, name);
    if (fstatat(fStep.dir.Fd(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) Refuse(errno);
    // A file where a folder was expected: Walk returns false, as it does for a missing folder.
    if (!S_ISLNK(link.st_mode)) return false;
    // The link must be owned by root or this user, and the folder holding it must not be writable
    // by group or others, even when it is sticky.
    if (!OwnedByUs(link) || WritableByOthers(fStep.st))
      Refuse("\"" + path + "\" is a link that another user can have placed");
    if (++fLinks > kMaxLinks) Refuse(ELOOP);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlinkat(fStep.dir.Fd(), name.c_str(), target.data(), target.size());
    if (n < 0) Refuse(errno);
    // readlinkat adds no NUL, so the length it returns trims the buffer.
    target.resize(static_cast<size_t>(n));
    std::deque<std::string> more = Components(target);
    // The target's parts go before the parts still to walk. A relative target resolves from the
    // link's own folder, which stays current, while an absolute one restarts at "/". Example: in
    // /var, a link run -> ../run turns {run, x} into {.., run, x}.
    parts.insert(parts.begin(), more.begin(), more.end());
    if (!target.empty() && target[0] == PathDelim)
      Enter(TFileHandle(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "/");
    return true;
  }

  std::string fFile;
  TStep fStep;
  int fLinks = 0;
};

std::string Absolute(const std::string& folder) {
  if (!folder.empty() && folder[0] == PathDelim) return folder;
  std::string cwd(PATH_MAX, '\0');
  if (!getcwd(cwd.data(), cwd.size())) return folder;
  cwd.resize(cwd.find('\0'));
  return Join(cwd, folder);
}

}  // namespace

TFileHandle OpenTrustedSettings(const std::string& folder, const std::string& name) {
  TSettingsPath path(folder.empty() ? name : IncludeTrailingPathDelimiter(folder) + name);
  // Untrusted folders have already raised inside Walk; false here only means a folder is missing
  // or is a file.
  if (!path.Walk(Absolute(folder))) return {};
  TFileHandle file(
      openat(path.Folder(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file.Valid()) {
    if (errno == ENOENT) return {};
    if (errno == ELOOP) path.Refuse("\"" + path.File() + "\" is a link");
    path.Refuse(errno);
  }
  struct stat st {};
  if (fstat(file.Fd(), &st) != 0) path.Refuse(errno);
  if (const std::string reason = NotRegularFileReason(st); !reason.empty()) path.Refuse(reason);
  if (const std::string reason = Distrust(st, path.File(), false); !reason.empty())
    path.Refuse(reason);
  return file;
}

}  // namespace platform
