/*
 * Records directories as a flat list, each with its parent, its own name, its full path length and
 * its identity. Roots keep their handles, and the others share a few slots that are let go least
 * recently used first. Open climbs to the nearest held directory or root, then reopens each name
 * downward, checking identity on the way. Paths are built back to front from the recorded lengths.
 */
#include "platform/files/dir_tree.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/files.h"

namespace platform {

// Reserving kMaxHandles, more than fLimit can reach, keeps the slots from moving, so pointers
// returned by Use stay valid.
TDirTree::TDirTree() : fLimit(kMaxHandles - 2) { fSlots.reserve(kMaxHandles); }

int TDirTree::AddRoot(const std::string& path, TDirHandle handle) {
  if (fDirs.empty()) {
    // A quarter of what the process may open, less the root's and the one
    // being opened; at least one, so a walk can go on at all.
    rlim_t quarter = kMaxHandles;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      quarter = std::min<rlim_t>(quarter, limit.rlim_cur / 4);
    // Example: a soft limit of 1024 gives 256, capped at 32, so 30 slots; a limit of 20 gives 5 -
    // 2 = 3; a limit of 4 gives 1 - 2 = -1, raised to 1.
    fLimit = std::max(1, static_cast<int>(quarter) - 2);
  }
  TEntryInfo info;
  StatHandle(handle, info);
  fDirs.push_back({kNone, kNone, path, path.size(), info.dev, info.ino});
  // Resized, not pushed, so each root's handle shares its TDir's index even when children were
  // added in between.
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
  if (dir.slot != kNone) {
    fSlots[dir.slot].handle = std::move(handle);
    return Use(fSlots[dir.slot]);
  }
  int slot;
  if (static_cast<int>(fSlots.size()) < fLimit) {
    slot = static_cast<int>(fSlots.size());
    fSlots.emplace_back();
  } else {
    // All slots are taken: the one with the smallest clock goes, and its directory is marked
    // unheld so that Open climbs past it.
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
  // Example: root "/tmp" (length 4) and "a" give 4 + 1 + 1 = 6; root "/" (length 1) gives 1 + 0 +
  // 1 = 2.
  return dir.pathLength + (delimited ? 0 : 1) + name.size();
}

void TDirTree::FillPath(int index, std::string& out) const {
  // From the directory up to its root, each name put in front of the one below.
  for (int i = index;; i = fDirs[i].parent) {
    const TDir& dir = fDirs[i];
    const size_t start = dir.pathLength - dir.name.size();
    out.replace(start, dir.name.size(), dir.name);
    if (dir.parent == kNone) return;
    // A delimiter goes only into a gap left between parent and name; after a root ending in "/",
    // the name starts right at the parent's length.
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
  fFailed = index;
  if (index < 0 || index >= Count()) {
    errno = EINVAL;
    return nullptr;
  }
  // Up to the nearest directory whose handle is held.
  fBranch.clear();
  int from = index;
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
      // Opened but unstatable, or another device or inode: the name now holds a different
      // directory.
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
  for (TSlot& slot : fSlots) fDirs[slot.dir].slot = kNone;
  fSlots.clear();
}

void TDirTree::Clear() {
  // fLimit is kept; the next AddRoot finds fDirs empty and computes it again.
  fSlots.clear();
  fRootHandles.clear();
  fDirs.clear();
  fFailed = kNone;
}

}  // namespace platform
