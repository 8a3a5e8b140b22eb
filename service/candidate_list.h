#pragma once
// The files one directory entry of a cleanup run will delete, in the order
// they are collected, which is the order they are deleted and logged in:
// folder by folder in the walk's pre-order, each folder's files in the
// system's listing order, or in inode order where a folder has more than
// kInodeOrderAbove of them. Each is a name, never re-split at "=", with what
// its collection saw.
//
// A candidate is deleted through the directory it was collected from,
// reached again without following links (platform/files/dir_tree.h), so a
// directory swapped for a link after collection cannot redirect the
// deletion; and only when a look on that directory's handle just before the
// unlink still shows the file collected, old enough by its folder's limit.
//
// Memory: per candidate its name and 32 bytes; per directory its own name
// (platform/files/dir_tree.h) and its age limit. Owned by one thread.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dir_tree.h"
#include "platform/files/safe_walk.h"

// Above this many candidates in one folder, or subfolders walked in one
// folder, they are taken in inode order: ext4 then writes its inode table,
// bitmaps and folder blocks in order, as find's traversal of large folders
// does, instead of in the listing's hash order (1.7 times the journal
// blocks on a folder of 200,000 files). Fewer span few inode table blocks
// and keep the listing's order.
constexpr int kInodeOrderAbove = 1000;

class TCandidateList {
 public:
  // Whole milliseconds since the epoch, so "exactly daysold days ago"
  // compares exactly.
  static int64_t EpochMSecs(const timespec& t);
  // The age rule: a file last written at `lastWrite` is old enough in a
  // folder collected with `limit` (EpochMSecs of the latest last-write time
  // that is old enough).
  static bool OldEnough(const timespec& lastWrite, int64_t limit) {
    return EpochMSecs(lastWrite) <= limit;
  }

  platform::TDirTree& Dirs() { return fDirs; }
  const platform::TDirTree& Dirs() const { return fDirs; }

  // Starts the candidates of directory `dir` (an index of Dirs()), judged
  // old enough by `limit` (see OldEnough); the same limit judges them again
  // at deletion.
  void BeginFolder(int dir, int64_t limit);
  // A candidate of the folder begun last: `name` and what a look at it
  // without following links showed, a regular file or a link to one.
  void Add(std::string_view name, const platform::TEntryInfo& info);
  // Ends the folder begun last: more than kInodeOrderAbove candidates are
  // put in inode order.
  void EndFolder();

  int Count() const { return static_cast<int>(fEntries.size()); }
  std::string Path(int index) const;  // directory path, "/", name
  std::string Name(int index) const;
  int64_t Size(int index) const { return fEntries[index].size; }
  // The index in Dirs() of the candidate's directory.
  int Dir(int index) const { return fEntries[index].dir; }
  // The text form "path=size", for reading and tests only.
  std::string Strings(int index) const;

  // Deletes the candidate (a link itself, never its target) when, looked at
  // again on its directory's handle just before, it is the very file
  // collected (device and inode), of the kind collected, old enough by its
  // folder's limit and not read-only. False when it is not, is gone, or its
  // directory is no longer the one it was collected from. Candidates taken
  // in list order reach each directory once: the tree keeps the handles of
  // the last ones reached. `dirError`, when given, receives the errno of a
  // failure to reach the directory again for another reason than its being
  // gone or replaced (EMFILE, EACCES, ...), else 0.
  bool DeleteFile(int index, int* dirError = nullptr);

  // Forgets all candidates and closes every directory.
  void Clear();

 private:
  static constexpr size_t kChunk = 64 * 1024;  // names are stored in chunks of this size
  struct TEntry {
    int32_t dir;
    uint32_t chunk;
    uint16_t offset;  // in its chunk, below kChunk
    uint8_t length;   // a name has at most NAME_MAX (255) bytes
    platform::TEntryKind kind;
    uint32_t device;  // an index of fDevices
    int64_t size;
    uint64_t inode;
  };
  static_assert(sizeof(TEntry) == 32, "the memory a candidate costs");
  std::string_view NameView(const TEntry& entry) const;

  platform::TDirTree fDirs;
  std::vector<std::string> fChunks;  // never reallocated, so views stay valid
  std::deque<TEntry> fEntries;       // grows without copying what it holds
  // The devices of the candidates: few (a folder's own, an overlay's layers).
  std::vector<dev_t> fDevices;
  uint32_t fDevice = 0;          // the index of the last one found
  std::vector<int64_t> fLimits;  // by directory index
  int fFolder = platform::TDirTree::kNone;
  int fFolderFirst = 0;  // the first candidate of fFolder
};
