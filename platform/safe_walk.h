#pragma once
// Walking and deleting under directories that other users may write to, as
// root, without being led outside the tree:
// - a subdirectory is opened relative to its parent's handle and never
//   through a link (openat O_NOFOLLOW | O_DIRECTORY);
// - a file is looked at and deleted through the handle of its directory
//   (fstatat without following links, unlinkat), so a link is removed
//   itself and never its target;
// - TDirTree remembers every directory of a walk by parent and name and by
//   its identity (device, inode), and opens it again the same way, refusing
//   a directory that is no longer the one that was walked. It holds a small
//   fixed number of handles whatever the depth: a directory whose handle
//   was let go is opened again from the nearest one still held.
//
// Directories are opened with O_NOATIME where the system lets the caller (a
// cleanup has no business changing access times; it costs journal writes).
//
// Only regular files and links count as files; devices, FIFOs and sockets
// are of kind Other. Errors never raise: they come back as false or an
// invalid handle, with errno set.
//
// Threads: a handle or a tree belongs to one thread at a time.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd_handle.h"

namespace platform {

// A directory opened for reading (O_RDONLY | O_DIRECTORY).
using TDirHandle = TFdHandle;

enum class TEntryKind : uint8_t { File, Link, Directory, Other };

struct TDirEntry {
  std::string name;
  TEntryKind kind;
  ino_t ino;  // as listed (d_ino: for a mount point, the folder it covers)
};

struct TEntryInfo {
  TEntryKind kind = TEntryKind::Other;
  int64_t size = 0;
  timespec mtime{};       // st_mtim of the entry itself, for comparing ages in real elapsed time
  bool readOnly = false;  // a regular file without any write bit
  dev_t dev = 0;
  ino_t ino = 0;
  uid_t uid = 0;
};

// A configured directory is opened by OpenDirectorySafely (safe_path.h).
// Opens `name` below `parent` only when it is a real directory, not a link.
TDirHandle OpenSubdirectory(const TDirHandle& parent, const std::string& name);

// Reads every entry but "." and ".." in one pass, in the system's listing
// order, from the handle's own position: once, on a freshly opened handle.
// False when the directory cannot be read (entries read so far stay).
bool ReadDirectory(const TDirHandle& dir, std::vector<TDirEntry>& entries);

// lstat of `name` below `dir` (no link followed).
bool StatEntry(const TDirHandle& dir, const std::string& name, TEntryInfo& info);
bool StatHandle(const TDirHandle& dir, TEntryInfo& info);
// True when `name` below `dir` is a link whose target is a directory (the
// target is only looked at, never opened).
bool LinkLeadsToDirectory(const TDirHandle& dir, const std::string& name);

// Deletes the file or link `name` below `dir` (a link itself, never its
// target). Refuses (false) a directory (EISDIR) and anything unlinkat
// refuses; whether the entry is still the one to delete (a read-only file
// is not) is the caller's to judge, from a StatEntry on the same handle
// just before.
bool UnlinkEntryAt(const TDirHandle& dir, const std::string& name);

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
