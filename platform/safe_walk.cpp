/*
 * Provides the link-proof primitives of a walk: each open, stat and unlink is made relative to a
 * directory handle and never follows a link. TDirTree records every directory as parent index, own
 * name and (dev, ino). It keeps root handles for good and the others in a small pool of LRU slots.
 * Open climbs to the nearest held ancestor and then reopens the directories back down, checking
 * each identity. Paths are rebuilt from names only on request, with FillPath writing each name at
 * an offset derived from the stored path lengths.
 */
#include "platform/safe_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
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
  info.mtime = st.st_mtim;
  // Only regular files count as read-only, and only when no one has a write bit: 0444 qualifies,
  // while 0644 and any directory do not.
  info.readOnly = S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  info.dev = st.st_dev;
  info.ino = st.st_ino;
  info.uid = st.st_uid;
}

}  // namespace

TDirHandle OpenSubdirectory(const TDirHandle& parent, const std::string& name) {
  if (!parent.Valid()) {
    errno = EBADF;
    return TDirHandle();
  }
  const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  // The first attempt asks for O_NOATIME, and the retry without it happens only when that flag
  // alone was refused with EPERM.
  int fd = openat(parent.Fd(), name.c_str(), flags | O_NOATIME);
  // O_NOATIME is only for the owner or a caller with CAP_FOWNER.
  if (fd < 0 && errno == EPERM) fd = openat(parent.Fd(), name.c_str(), flags);
  return TDirHandle(fd);
}

bool ReadDirectory(const TDirHandle& dir, std::vector<TDirEntry>& entries) {
  if (!dir.Valid()) {
    errno = EBADF;
    return false;
  }
  // Straight from the kernel on the handle itself, as much as readdir would
  // fetch at once: no copy of the descriptor, no seek, no stream to set up.
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(dir.Fd(), buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) return false;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
      // The offset is advanced before any continue below, so a skipped entry never stalls the
      // loop.
      at += e->d_reclen;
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
          // An entry that vanished or cannot be stat'ed is left out of the list rather than
          // failing the whole read.
          if (fstatat(dir.Fd(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
          kind = KindOfMode(st.st_mode);
          break;
        }
        default:
          kind = TEntryKind::Other;
          break;
      }
      entries.push_back({name, kind, static_cast<ino_t>(e->d_ino)});
    }
  }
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

// Unlike StatEntry, this stats with flags 0 and so follows the link to classify its target.
bool LinkLeadsToDirectory(const TDirHandle& dir, const std::string& name) {
  struct stat st {};
  return dir.Valid() && fstatat(dir.Fd(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool UnlinkEntryAt(const TDirHandle& dir, const std::string& name) {
  if (!dir.Valid()) {
    errno = EBADF;
    return false;
  }
  return unlinkat(dir.Fd(), name.c_str(), 0) == 0;
}

// The reserve is what keeps the pointers that Hold and Open hand out stable, because fSlots then
// never reallocates.
TDirTree::TDirTree() : fLimit(kMaxHandles - 2) { fSlots.reserve(kMaxHandles); }

int TDirTree::AddRoot(const std::string& path, TDirHandle handle) {
  if (fDirs.empty()) {
    // A quarter of what the process may open, less the root's and the one
    // being opened; at least one, so a walk can go on at all.
    rlim_t quarter = kMaxHandles;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      quarter = std::min<rlim_t>(quarter, limit.rlim_cur / 4);
    // For example, a soft limit of 1024 gives min(32, 256) - 2 = 30 slots, a limit of 40 gives 10
    // - 2 = 8, and a limit of 8 gives max(1, 0) = 1.
    fLimit = std::max(1, static_cast<int>(quarter) - 2);
  }
  TEntryInfo info;
  // The stat result is not checked. If it fails, the root is recorded with dev and ino of 0.
  StatHandle(handle, info);
  fDirs.push_back({kNone, kNone, path, path.size(), info.dev, info.ino});
  // fRootHandles is kept the same length as fDirs, so a root's handle sits at the root's own
  // index.
  fRootHandles.resize(fDirs.size());
  fRootHandles.back() = std::move(handle);
  return Count() - 1;
}

int TDirTree::AddChild(int parent, const std::string& name, dev_t dev, ino_t ino) {
  fDirs.push_back({parent, kNone, name, ChildPathLength(parent, name), dev, ino});
  return Count() - 1;
}

const TDirHandle* TDirTree::Use(TSlot& slot) {
  slot.used = ++fClock;
  return &slot.handle;
}

const TDirHandle* TDirTree::Hold(int index, TDirHandle handle) {
  TDir& dir = fDirs[index];
  // A directory that already has a slot just has its handle replaced in place and its use time
  // refreshed.
  if (dir.slot != kNone) {
    fSlots[dir.slot].handle = std::move(handle);
    return Use(fSlots[dir.slot]);
  }
  int slot;
  if (static_cast<int>(fSlots.size()) < fLimit) {
    slot = static_cast<int>(fSlots.size());
    fSlots.emplace_back();
  } else {
    // With the pool full, the slot with the smallest use time goes, and its former directory is
    // marked as unheld so that Open will reach it again from above.
    slot = 0;
    for (int s = 1; s < static_cast<int>(fSlots.size()); ++s)
      if (fSlots[s].used < fSlots[slot].used) slot = s;
    fDirs[fSlots[slot].dir].slot = kNone;
  }
  TSlot& kept = fSlots[slot];
  kept.dir = index;
  kept.handle = std::move(handle);  // closes the one let go
  dir.slot = slot;
  return Use(kept);
}

size_t TDirTree::ChildPathLength(int parent, std::string_view name) const {
  const TDir& dir = fDirs[parent];
  // Only a root's path can end in "/": a name never holds one.
  const bool delimited = !dir.name.empty() && dir.name.back() == PathDelim;
  // For example, root "/srv" (4) plus "a" gives 6 for "/srv/a", and root "/srv/" (5) plus "a" also
  // gives 6.
  return dir.pathLength + (delimited ? 0 : 1) + name.size();
}

void TDirTree::FillPath(int index, std::string& out) const {
  // From the directory up to its root, each name put in front of the one below.
  for (int i = index;; i = fDirs[i].parent) {
    const TDir& dir = fDirs[i];
    // Each name ends exactly at its own pathLength, so it can be written in place without knowing
    // the names above it.
    const size_t start = dir.pathLength - dir.name.size();
    out.replace(start, dir.name.size(), dir.name);
    if (dir.parent == kNone) return;
    // The delimiter goes in only when there is a gap. Under root "/" (length 1), child "a" has
    // length 2 and starts at 1, which is not greater than 1, so no second "/" is written.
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
  // The same gap test as in FillPath, applied to the entry name that sits after the parent's path.
  if (path.size() - name.size() > fDirs[parent].pathLength)
    path[path.size() - name.size() - 1] = PathDelim;
  return path;
}

const TDirHandle* TDirTree::Open(int index) {
  // It is set up front so that an index out of range reports itself through Failed.
  fFailed = index;
  if (index < 0 || index >= Count()) {
    errno = EINVAL;
    return nullptr;
  }
  // Up to the nearest directory whose handle is held.
  fBranch.clear();
  int from = index;
  // Roots are never pushed here, so the climb ends at a held directory or at a root.
  while (fDirs[from].parent != kNone && fDirs[from].slot == kNone) {
    fBranch.push_back(from);
    from = fDirs[from].parent;
  }
  const TDirHandle* at;
  if (fDirs[from].parent != kNone) {
    at = Use(fSlots[fDirs[from].slot]);
  } else {
    at = &fRootHandles[from];
    if (!at->Valid()) {
      fFailed = from;
      errno = EBADF;
      return nullptr;
    }
  }
  // And down again, one name at a time.
  for (size_t k = fBranch.size(); k-- > 0;) {
    const TDir& dir = fDirs[fBranch[k]];
    TDirHandle handle = OpenSubdirectory(*at, dir.name);
    TEntryInfo info;
    if (!handle.Valid() || !StatHandle(handle, info) || info.dev != dir.dev ||
        info.ino != dir.ino) {
      if (handle.Valid()) errno = ESTALE;
      fFailed = fBranch[k];
      return nullptr;
    }
    at = Hold(fBranch[k], std::move(handle));
  }
  fFailed = kNone;
  return at;
}

void TDirTree::Release() {
  // Each held directory is detached before the slots go, so that no TDir keeps the index of a slot
  // that no longer exists.
  for (TSlot& slot : fSlots) fDirs[slot.dir].slot = kNone;
  fSlots.clear();
}

void TDirTree::Clear() {
  fSlots.clear();
  fRootHandles.clear();
  fDirs.clear();
  fFailed = kNone;
}

}  // namespace platform
