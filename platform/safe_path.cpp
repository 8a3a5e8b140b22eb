#include "platform/safe_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows on one path

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == geteuid(); }

// Why a link in `folder` may not be followed; empty when it may.
std::string LinkRefusal(const struct stat& folder, const struct stat& link) {
  if (!TrustedOwner(folder.st_uid))
    return "a link in a folder that uid " + std::to_string(folder.st_uid) + " can write";
  if (folder.st_mode & S_IWOTH) return "a link in a folder that anyone can write";
  if (folder.st_mode & S_IWGRP)
    return "a link in a folder that group " + std::to_string(folder.st_gid) + " can write";
  if (!TrustedOwner(link.st_uid)) return "a link owned by uid " + std::to_string(link.st_uid);
  return {};
}

// The components of `path` put in front of `todo`, in order.
void PushComponents(const std::string& path, std::deque<std::string>& todo) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  todo.insert(todo.begin(), parts.begin(), parts.end());
}

bool ReadLinkAt(int dirFd, const std::string& name, std::string& target) {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = readlinkat(dirFd, name.c_str(), buf.data(), buf.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buf.size()) {
      target.assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}

TDirHandle Refuse(std::string& why, std::string reason) {
  why = std::move(reason);
  errno = EPERM;
  return TDirHandle();
}

}  // namespace

TDirHandle OpenDirectorySafely(const std::string& path, std::string& why) {
  why.clear();
  if (path.find('\0') != std::string::npos) return Refuse(why, "the path holds a NUL byte");
  if (path.empty() || path[0] != '/') return Refuse(why, "not an absolute path");
  // chain.back() is the folder reached so far; the ones before it serve "..".
  std::vector<TDirHandle> chain;
  chain.emplace_back(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!chain.back().Valid()) return TDirHandle();
  std::deque<std::string> todo;
  PushComponents(path, todo);
  int links = 0;
  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      if (chain.size() > 1) chain.pop_back();
      continue;
    }
    const int at = chain.back().Fd();
    TDirHandle next(openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Valid()) {
      chain.push_back(std::move(next));
      continue;
    }
    if (errno != ELOOP && errno != ENOTDIR) return TDirHandle();
    struct stat link {};
    if (fstatat(at, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) return TDirHandle();
    if (!S_ISLNK(link.st_mode)) {
      errno = ENOTDIR;
      return TDirHandle();
    }
    // Only the owners of a folder can swap what it holds, so checking the
    // folder first makes the link read below the one checked.
    struct stat folder {};
    if (fstat(at, &folder) != 0) return TDirHandle();
    std::string refusal = LinkRefusal(folder, link);
    if (!refusal.empty()) return Refuse(why, refusal);
    std::string target;
    if (++links > kMaxLinks) {
      errno = ELOOP;
      return TDirHandle();
    }
    if (!ReadLinkAt(at, name, target)) return TDirHandle();
    if (!target.empty() && target[0] == '/') chain.resize(1);
    PushComponents(target, todo);
  }
  return std::move(chain.back());
}

}  // namespace platform
