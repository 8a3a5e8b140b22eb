#pragma once
// TDirTree remembers every directory of a walk by parent and name and by its
// identity (device, inode), and opens it again the same way as the walk did
// (platform/files/safe_walk.h: relative to its parent's handle, never through a
// link), refusing a directory that is no longer the one that was walked. It
// holds a small fixed number of handles whatever the depth: a directory
// whose handle was let go is opened again from the nearest one still held.
//
// Errors never raise: Open comes back null, with errno set.
//
// Threads: a tree belongs to one thread at a time.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/safe_walk.h"

namespace platform {

// The directories of one or more walks, each root held open from the walk
// until Clear, each subdirectory remembered by parent, name and identity.
// Memory grows with the number of directories and the length of their own
// names, never with their depth: a full path is built only when asked for.
//
// Handles: the roots' and at most HandleLimit() others at once, the least
// recently used let go first. A directory is reached again from its nearest
// held ancestor one name at a time, each checked against the identity
// recorded when it was first met.
class TDirTree {
 public:
  static constexpr int kNone = -1;
  // The most directory handles one walk holds: its root's, one being
  // opened, and the rest kept here. Never more than a quarter of the
  // process's open file limit (RLIMIT_NOFILE, soft), looked at by the first
  // AddRoot after a Clear.
  static constexpr int kMaxHandles = 32;

  TDirTree();

  // Takes over `handle` of a configured directory; returns its index.
  int AddRoot(const std::string& path, TDirHandle handle);
  // Records a subdirectory `name` of `parent`, whose handle, opened from the
  // parent's, showed `dev` and `ino`; returns its index.
  int AddChild(int parent, const std::string& name, dev_t dev, ino_t ino);
  // Keeps `handle` of directory `index` (just added, or opened by Open) for
  // later Opens; returns where it is kept, valid until the next Hold, Open,
  // Release or Clear.
  const TDirHandle* Hold(int index, TDirHandle handle);

  int Count() const { return static_cast<int>(fDirs.size()); }
  // The directory's full path: the root's path as configured, then "/" and
  // each name (no "/" doubled after a root that ends in one). Built anew on
  // every call.
  std::string Path(int index) const;
  size_t PathLength(int index) const { return fDirs[index].pathLength; }
  // The same for an entry `name` of directory `parent`.
  std::string ChildPath(int parent, std::string_view name) const;
  size_t ChildPathLength(int parent, std::string_view name) const;

  // A handle to directory `index`: held already, or reached again from the
  // nearest held directory above it without following links, each directory
  // on the way held in turn. Null when a directory on the way is gone, no
  // longer a directory, cannot be opened (errno) or is no longer the one
  // recorded (ESTALE); Failed() then tells which. The handle stays valid
  // until the next Hold, Open, Release or Clear.
  const TDirHandle* Open(int index);
  // The directory at which the last Open stopped.
  int Failed() const { return fFailed; }
  // The most handles kept below the roots at once.
  int HandleLimit() const { return fLimit; }

  // Lets go every handle but the roots'.
  void Release();
  void Clear();

 private:
  struct TDir {
    int parent;
    int slot;          // where its handle is held, or kNone
    std::string name;  // the root's path for a root
    size_t pathLength;
    dev_t dev;
    ino_t ino;
  };
  struct TSlot {
    int dir = kNone;
    uint64_t used = 0;  // when last handed out; the smallest goes first
    TDirHandle handle;
  };
  // Writes the path of `index` into the first PathLength(index) bytes of `out`.
  void FillPath(int index, std::string& out) const;
  const TDirHandle* Use(TSlot& slot);

  std::vector<TDir> fDirs;
  std::vector<TDirHandle> fRootHandles;  // by index, valid for roots only
  std::vector<TSlot> fSlots;             // never more than fLimit, never reallocated
  int fLimit;
  uint64_t fClock = 0;
  int fFailed = kNone;
  std::vector<int> fBranch;  // scratch of Open
};

}  // namespace platform
