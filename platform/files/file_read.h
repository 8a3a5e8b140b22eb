#pragma once
// Reading a whole small file through a descriptor that was opened (and, where
// it matters, checked) beforehand, so that what is read is what was checked.
//
// Every function may be called from any thread; the descriptor stays the
// caller's.
#include <sys/stat.h>

#include <sys/types.h>
#include <time.h>

#include <string>

#include "platform/files/fd_handle.h"

namespace platform {

// A file opened for reading.
using TFileHandle = TFdHandle;

// Appends everything from the descriptor's position to its end to `bytes`.
// Returns 0, or the errno of the read that failed.
int ReadToEnd(int fd, std::string& bytes);

// "" for a regular file; else why it is not read as one: "Is a directory",
// or "Not a regular file" for a FIFO, device or socket (whose reads could
// block for good or never end).
std::string NotRegularFileReason(const struct stat& st);

// What tells one content of a file from another without reading it: which
// file it is, its size and its times. Every write moves the change time,
// which no one can set back, so two reads that see the same version saw the
// same bytes.
struct TFileVersion {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  bool operator==(const TFileVersion& other) const;
  bool operator!=(const TFileVersion& other) const { return !(*this == other); }
};

// The version of the open file `fd`. Returns 0, or the errno of the failed
// fstat.
int FileVersionOf(int fd, TFileVersion& version);

}  // namespace platform
