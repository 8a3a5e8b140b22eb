#include "platform/files/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include "platform/files/files.h"

namespace platform {

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == geteuid(); }

bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

TTrust TrustOf(const struct stat& st, bool stickyHelps) {
  if (!TrustedOwner(st.st_uid)) return TTrust::OtherOwner;
  const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
  if (WritableByOthers(st) && !(stickyHelps && sticky)) return TTrust::WritableByOthers;
  return TTrust::Trusted;
}

bool LinkMayBeFollowed(const struct stat& folder, const struct stat& link) {
  return TrustOf(folder, false) == TTrust::Trusted && TrustedOwner(link.st_uid);
}

bool FolderMeets(const struct stat& st, TFolderRule rule) {
  switch (rule) {
    case TFolderRule::Any:
      return true;
    case TFolderRule::NotRenamable:
      return !WritableByOthers(st) || (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
    case TFolderRule::Trusted:
      return TrustOf(st, true) == TTrust::Trusted;
    case TFolderRule::TrustedStrict:
      return TrustOf(st, false) == TTrust::Trusted;
  }
  return false;
}

std::vector<std::string> PathComponents(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(PathDelim, start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

bool ReadLink(int at, const std::string& name, std::string& target) {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlinkat(at, name.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      target.assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows on one path

class TWalker {
 public:
  explicit TWalker(const TPathWalkPolicy& policy) : fPolicy(policy) {}

  TPathWalk Run(const std::string& path) {
    fResult.path = path;
    if (path.find('\0') != std::string::npos) return Finish(TWalkStop::HoldsNul);
    if (path.empty() || path[0] != PathDelim) return Finish(TWalkStop::NotAbsolute);
    if (!Enter(TFdHandle(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), "/"))
      return std::move(fResult);
    PushComponents(path);
    while (!fTodo.empty()) {
      const std::string name = std::move(fTodo.front());
      fTodo.pop_front();
      if (!Step(name)) return std::move(fResult);
    }
    TLevel& reached = fChain.back();
    if (!FolderMeets(reached.st, fPolicy.reached)) {
      Refuse(fChain.size() - 1, fPolicy.reached);
      return std::move(fResult);
    }
    fResult.path = reached.path;
    fResult.entry = reached.st;
    fResult.holder = HolderOfLast();
    fResult.folder = std::move(reached.fd);
    return std::move(fResult);
  }

 private:
  // A folder reached: its descriptor, its path as walked, its attributes.
  struct TLevel {
    TFdHandle fd;
    std::string path;
    struct stat st {};
  };

  TPathWalk Finish(TWalkStop stop) {
    fResult.stop = stop;
    return std::move(fResult);
  }

  // Records where and why the walk stops; always false.
  bool Stop(TWalkStop stop, std::string path, int error = 0) {
    if (stop == TWalkStop::SystemError || stop == TWalkStop::DotDot)
      fResult.entry = fResult.holder = {};
    fResult.stop = stop;
    fResult.path = std::move(path);
    fResult.error = error;
    return false;
  }

  // The folder fChain[index] failed `rule`; always false.
  bool Refuse(size_t index, TFolderRule rule) {
    fResult.entry = fChain[index].st;
    fResult.holder = fChain[index > 0 ? index - 1 : 0].st;
    fResult.failedRule = rule;
    return Stop(TWalkStop::UntrustedFolder, fChain[index].path);
  }

  // The components of `path` put in front of what is left to walk.
  void PushComponents(const std::string& path) {
    const std::vector<std::string> parts = PathComponents(path);
    fTodo.insert(fTodo.begin(), parts.begin(), parts.end());
  }

  // What holds fChain.back() ("/" holds itself).
  const struct stat& HolderOfLast() const {
    return fChain[fChain.size() > 1 ? fChain.size() - 2 : 0].st;
  }

  // With keepUserOwner: `st` (at `path`, held by `holder`) is the next
  // component walked; refused when a user other than root has been passed and
  // it is not theirs. The first component of such a user is remembered.
  bool KeepsOwner(const struct stat& st, const std::string& path, const struct stat& holder) {
    if (!fPolicy.keepUserOwner) return true;
    const bool passed = fOwner.Passed();
    if (fOwner.Admits(st.st_uid)) {
      if (!passed && fOwner.Passed()) {
        fResult.userPath = path;
        fResult.user = st;
      }
      return true;
    }
    fResult.entry = st;
    fResult.holder = holder;
    return Stop(TWalkStop::OwnerChange, path);
  }

  // The walk went back to the folder fChain.back() by `step` (a ".." or a
  // link with an absolute target): that folder is the next component walked.
  bool Revisit(const std::string& step) {
    fResult.step = step;
    if (!KeepsOwner(fChain.back().st, fChain.back().path, HolderOfLast())) return false;
    fResult.step.clear();
    return true;
  }

  // Goes into the folder `fd` (opened as `path`).
  bool Enter(TFdHandle fd, std::string path) {
    TLevel level{std::move(fd), std::move(path)};
    if (!level.fd.Valid() || fstat(level.fd.Fd(), &level.st) != 0)
      return Stop(TWalkStop::SystemError, level.path, errno);
    if (!KeepsOwner(level.st, level.path, fChain.empty() ? level.st : fChain.back().st))
      return false;
    fChain.push_back(std::move(level));
    return true;
  }

  // Opens the folder `name` in `at` without following a link; creates it
  // first when it is missing and the policy asks for that.
  TFdHandle OpenFolder(int at, const std::string& name) {
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    TFdHandle next(openat(at, name.c_str(), kFlags));
    if (next.Valid() || errno != ENOENT || fPolicy.createMode == 0) return next;
    const bool made = mkdirat(at, name.c_str(), fPolicy.createMode) == 0;
    if (!made && errno != EEXIST) return next;
    next = TFdHandle(openat(at, name.c_str(), kFlags));
    // The umask must not loosen or tighten what the caller asked for.
    if (made && next.Valid() && fchmod(next.Fd(), fPolicy.createMode) != 0) return TFdHandle();
    return next;
  }

  bool Step(const std::string& name) {
    const std::string path = IncludeTrailingPathDelimiter(fChain.back().path) + name;
    if (name == "..") {
      if (!fPolicy.dotDotGoesBack) return Stop(TWalkStop::DotDot, path);
      if (fChain.size() == 1) return true;
      // Going back up is a step like any other: a link of a user's with a
      // target "../x" would otherwise lead out of that user's folders.
      fChain.pop_back();
      return Revisit(path);
    }
    // A name is looked up here: whoever may rename in this folder decides
    // what the name is.
    if (!FolderMeets(fChain.back().st, fPolicy.above))
      return Refuse(fChain.size() - 1, fPolicy.above);
    const int at = fChain.back().fd.Fd();
    TFdHandle next = OpenFolder(at, name);
    if (next.Valid()) return Enter(std::move(next), path);
    if (errno != ELOOP && errno != ENOTDIR) return Stop(TWalkStop::SystemError, path, errno);
    // Not a folder: looked at through a descriptor of its own that opens
    // nothing (a FIFO is not waited on), so what is read is what was checked.
    TFdHandle entry(openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.Valid() || fstat(entry.Fd(), &fResult.entry) != 0 || fstat(at, &fResult.holder) != 0)
      return Stop(TWalkStop::SystemError, path, errno);
    if (!S_ISLNK(fResult.entry.st_mode)) return Stop(TWalkStop::NotAFolder, path);
    return Follow(entry, path);
  }

  // The link `link` (at `path`) is followed when the policy and its folder,
  // checked before the link is read, allow it.
  bool Follow(const TFdHandle& link, const std::string& path) {
    if (!fPolicy.followLinks || !LinkMayBeFollowed(fResult.holder, fResult.entry))
      return Stop(TWalkStop::UntrustedLink, path);
    if (!KeepsOwner(fResult.entry, path, fResult.holder)) return false;
    if (++fLinks > kMaxLinks) return Stop(TWalkStop::SystemError, path, ELOOP);
    std::string target;
    if (!ReadLink(link.Fd(), "", target)) return Stop(TWalkStop::SystemError, path, errno);
    PushComponents(target);
    if (target.empty() || target[0] != PathDelim) return true;
    // An absolute target starts again at "/", a later component as well.
    fChain.resize(1);
    return Revisit(path);
  }

  const TPathWalkPolicy& fPolicy;
  // fChain.back() is the folder reached so far; the ones before it serve "..".
  std::vector<TLevel> fChain;
  std::deque<std::string> fTodo;
  int fLinks = 0;
  TOwnerRule fOwner;  // once passed, fResult.user holds the first user's component
  TPathWalk fResult;
};

}  // namespace

TPathWalk WalkPath(const std::string& path, const TPathWalkPolicy& policy) {
  return TWalker(policy).Run(path);
}

}  // namespace platform
