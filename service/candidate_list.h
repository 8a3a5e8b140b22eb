#pragma once
// The files one directory entry of a cleanup run will delete: each a path,
// a size and an inode number, in the order they were found, never re-split
// at "=". A
// candidate is deleted through the directory it was collected from, reached
// again without following links (platform/safe_walk.h), so a directory
// swapped for a link after collection cannot redirect the deletion.
//
// Memory: per candidate its name and 32 bytes; per directory its own name
// (platform/safe_walk.h). Owned by one thread.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/safe_walk.h"

class TCandidateList {
 public:
  platform::TDirTree& Dirs() { return fDirs; }
  const platform::TDirTree& Dirs() const { return fDirs; }

  // `dir` is an index of Dirs(); `name` a file name in it; `readOnly` when
  // it was a regular file without any write bit (never deleted, as on
  // Windows); `inode` its inode number when collected.
  void Add(int dir, std::string_view name, int64_t size, bool readOnly = false, uint64_t inode = 0);
  int Count() const { return static_cast<int>(fEntries.size()); }
  std::string Path(int index) const;  // directory path, "/", name
  std::string Name(int index) const;
  int64_t Size(int index) const { return fEntries[index].size; }
  // The index in Dirs() of the candidate's directory.
  int Dir(int index) const { return fEntries[index].dir; }
  uint64_t Inode(int index) const { return fEntries[index].inode; }
  // The text form "path=size", for reading and tests only.
  std::string Strings(int index) const;

  // Deletes the candidate (a link itself, never its target). False when the
  // file is gone, was read-only when collected, is a directory now, or its
  // directory is no longer the one it was collected from. Candidates taken
  // in list order, or in DeletionOrder (service/deletion_order.h), reach
  // each directory once: the tree keeps the handles of the last ones
  // reached. `dirError`, when given, receives the errno of a failure to
  // reach the directory again for another reason than its being gone or
  // replaced (EMFILE, EACCES, ...), else 0.
  bool DeleteFile(int index, int* dirError = nullptr);

  // Forgets all candidates and closes every directory.
  void Clear();

 private:
  static constexpr size_t kChunk = 64 * 1024;  // names are stored in chunks of this size
  struct TEntry {
    int32_t dir;
    uint32_t chunk;
    uint32_t offset;
    uint16_t length;  // a name has at most NAME_MAX bytes
    bool readOnly;
    int64_t size;
    uint64_t inode;
  };
  std::string_view NameView(const TEntry& entry) const;

  platform::TDirTree fDirs;
  std::vector<std::string> fChunks;  // never reallocated, so views stay valid
  std::deque<TEntry> fEntries;       // grows without copying what it holds
};
