#pragma once
// Replacing a small file's whole content in one step, so that a reader sees
// either the old or the new content, never a part, and a writer that dies
// half-way leaves nothing behind.
//
// The new content goes into a file without a name (O_TMPFILE) in the same
// folder, is flushed to disk, gets the name "." + name + "." + pid + "." +
// six random characters and is renamed over the file at once. Where the file
// system has no unnamed files, the named file is written directly. A writer
// killed between naming and renaming leaves that name behind: before each
// write, such names whose process is gone (and the pid-less names
// "." + name + ".XXXXXX" of earlier versions) are removed when they belong to
// the caller's user.
//
// Every function may be called from any thread; two writers of one file may
// run at once (the last rename wins).
#include <functional>
#include <string>

namespace platform {

// Writes `bytes` to the open descriptor `fd`; returns 0 or the errno.
using TContentWriter = std::function<int(int fd, const std::string& bytes)>;

// Writes all of `bytes`, retrying short writes; returns 0 or the errno.
int WriteAll(int fd, const std::string& bytes);

// Replaces the content of the file `path` with `bytes`, written by `write`.
// The new file keeps the old one's mode and, where allowed, owner (0644 for
// a new file). A file the caller may not write is not replaced (EACCES):
// for root, whom the system lets write anything, a file without any write
// bit; for others, what the system says of the effective user. Returns 0,
// or the errno of the failed step; the old file is then untouched.
int ReplaceFileContent(const std::string& path, const std::string& bytes,
                       const TContentWriter& write);

}  // namespace platform
