#include "platform/safe_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace platform {
namespace {

TEntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return TEntryKind::File;
  if (S_ISLNK(mode)) return TEntryKind::Link;
  if (S_ISDIR(mode)) return TEntryKind::Directory;
  return TEntryKind::Other;
}

void FillInfo(const struct stat& st, TEntryInfo& info) {
  info.kind = KindOfMode(st.st_mode);
  info.size = static_cast<int64_t>(st.st_size);
  info.lastWrite = DateTimeFromTimespec(st.st_mtim);
  info.mtime = st.st_mtim;
  info.readOnly = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  info.dev = st.st_dev;
  info.ino = st.st_ino;
}

}  // namespace

TDirHandle OpenSubdirectory(const TDirHandle& parent, const std::string& name) {
  if (!parent.Valid()) {
    errno = EBADF;
    return TDirHandle();
  }
  return TDirHandle(
      openat(parent.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool ReadDirectory(const TDirHandle& dir, std::vector<TDirEntry>& entries) {
  if (!dir.Valid()) {
    errno = EBADF;
    return false;
  }
  // fdopendir takes over its descriptor, so give it a copy positioned at the start.
  int fd = dup(dir.Fd());
  if (fd < 0) return false;
  lseek(fd, 0, SEEK_SET);
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return false;
  }
  bool ok = true;
  for (;;) {
    errno = 0;
    dirent* e = readdir(d);
    if (!e) {
      ok = errno == 0;
      break;
    }
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    TEntryKind kind;
    switch (e->d_type) {
      case DT_REG:
        kind = TEntryKind::File;
        break;
      case DT_LNK:
        kind = TEntryKind::Link;
        break;
      case DT_DIR:
        kind = TEntryKind::Directory;
        break;
      case DT_UNKNOWN: {
        // Some file systems leave the type out; ask for it without following links.
        struct stat st {};
        if (fstatat(dir.Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        kind = KindOfMode(st.st_mode);
        break;
      }
      default:
        kind = TEntryKind::Other;
        break;
    }
    entries.push_back({name, kind});
  }
  int saved = errno;
  closedir(d);
  errno = saved;
  return ok;
}

bool StatEntry(const TDirHandle& dir, const std::string& name, TEntryInfo& info) {
  struct stat st {};
  if (!dir.Valid() || fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool StatHandle(const TDirHandle& dir, TEntryInfo& info) {
  struct stat st {};
  if (!dir.Valid() || fstat(dir.Fd(), &st) != 0) return false;
  FillInfo(st, info);
  return true;
}

bool LinkLeadsToDirectory(const TDirHandle& dir, const std::string& name) {
  struct stat st {};
  return dir.Valid() && fstatat(dir.Fd(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFileAt(const TDirHandle& dir, const std::string& name) {
  TEntryInfo info;
  if (!StatEntry(dir, name, info)) return false;
  if (info.kind == TEntryKind::Directory) {
    errno = EISDIR;
    return false;
  }
  if (info.readOnly) {
    errno = EACCES;
    return false;
  }
  return unlinkat(dir.Fd(), name.c_str(), 0) == 0;
}

int TDirTree::AddRoot(const std::string& path, TDirHandle handle) {
  TEntryInfo info;
  StatHandle(handle, info);
  fDirs.push_back({kNone, path, path.size(), info.dev, info.ino});
  fRootHandles.resize(fDirs.size());
  fRootHandles.back() = std::move(handle);
  return Count() - 1;
}

int TDirTree::AddChild(int parent, const std::string& name, const TDirHandle& handle) {
  TEntryInfo info;
  StatHandle(handle, info);
  fDirs.push_back({parent, name, ChildPathLength(parent, name), info.dev, info.ino});
  return Count() - 1;
}

size_t TDirTree::ChildPathLength(int parent, std::string_view name) const {
  const TDir& dir = fDirs[parent];
  // Only a root's path can end in "/": a name never holds one.
  const bool delimited = !dir.name.empty() && dir.name.back() == PathDelim;
  return dir.pathLength + (delimited ? 0 : 1) + name.size();
}

void TDirTree::FillPath(int index, std::string& out) const {
  // From the directory up to its root, each name put in front of the one below.
  for (int i = index;; i = fDirs[i].parent) {
    const TDir& dir = fDirs[i];
    const size_t start = dir.pathLength - dir.name.size();
    out.replace(start, dir.name.size(), dir.name);
    if (dir.parent == kNone) return;
    if (start > fDirs[dir.parent].pathLength) out[start - 1] = PathDelim;
  }
}

std::string TDirTree::Path(int index) const {
  std::string path(fDirs[index].pathLength, '\0');
  FillPath(index, path);
  return path;
}

std::string TDirTree::ChildPath(int parent, std::string_view name) const {
  std::string path(ChildPathLength(parent, name), '\0');
  FillPath(parent, path);
  path.replace(path.size() - name.size(), name.size(), name);
  if (path.size() - name.size() > fDirs[parent].pathLength)
    path[path.size() - name.size() - 1] = PathDelim;
  return path;
}

const TDirHandle* TDirTree::Open(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  if (fDirs[index].parent == kNone) {
    if (fRootHandles[index].Valid()) return &fRootHandles[index];
    errno = EBADF;
    return nullptr;
  }
  std::vector<int> branch;  // from the directory below the root down to `index`
  for (int i = index; fDirs[i].parent != kNone; i = fDirs[i].parent) branch.push_back(i);
  std::reverse(branch.begin(), branch.end());
  int root = fDirs[branch.front()].parent;
  // Keep the part of the last branch that this one shares.
  size_t keep = 0;
  if (!fChainIds.empty() && fDirs[fChainIds.front()].parent == root)
    while (keep < fChainIds.size() && keep < branch.size() && fChainIds[keep] == branch[keep])
      ++keep;
  fChainIds.resize(keep);
  fChain.resize(keep);
  for (size_t k = keep; k < branch.size(); ++k) {
    const TDirHandle& parent = k == 0 ? fRootHandles[root] : fChain[k - 1];
    const TDir& dir = fDirs[branch[k]];
    TDirHandle handle = OpenSubdirectory(parent, dir.name);
    TEntryInfo info;
    if (!handle.Valid() || !StatHandle(handle, info) || info.dev != dir.dev ||
        info.ino != dir.ino) {
      fChainIds.clear();
      fChain.clear();
      if (handle.Valid()) errno = ESTALE;
      return nullptr;
    }
    fChainIds.push_back(branch[k]);
    fChain.push_back(std::move(handle));
  }
  return &fChain.back();
}

void TDirTree::Clear() {
  fChain.clear();
  fChainIds.clear();
  fRootHandles.clear();
  fDirs.clear();
}

}  // namespace platform
