#pragma once
// Walking and deleting under directories that other users may write to, as
// root, without being led outside the tree:
// - a subdirectory is opened relative to its parent's handle and never
//   through a link (openat O_NOFOLLOW | O_DIRECTORY);
// - a file is looked at and deleted through the handle of its directory
//   (fstatat without following links, unlinkat), so a link is removed
//   itself and never its target.
// A walk's directories are remembered and reached again by TDirTree
// (platform/files/dir_tree.h).
//
// Directories are opened with O_NOATIME where the system lets the caller (a
// cleanup has no business changing access times; it costs journal writes).
//
// Only regular files and links count as files; devices, FIFOs and sockets
// are of kind Other. Errors never raise: they come back as false or an
// invalid handle, with errno set.
//
// Threads: a handle belongs to one thread at a time.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/files/fd_handle.h"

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

}  // namespace platform
