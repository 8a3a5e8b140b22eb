#pragma once
// One running service per settings folder: an exclusive flock on a lock file
// in that folder, held for the life of the process (the kernel drops it when
// the process ends, so a crash leaves nothing stale behind). The holder
// writes its pid into the file, so a second instance can name it.
//
// The file is opened relative to the folder's descriptor, which the caller
// has walked to and checked, without following a link
// (O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, created 0600), and checked on the
// opened descriptor before it is locked or written: a regular file of root's
// or this process's user's, with one link. Anything else planted under the
// name is refused and left as it is.
//
// Threads: any; nothing is shared.
#include <sys/types.h>

#include <string>

#include "platform/files/fd_handle.h"

namespace platform {

struct TInstanceLock {
  enum TState {
    Taken,    // this process holds the lock; keep `file` open to keep it
    Held,     // another process holds it: `holder` is its pid, or 0 if unknown
    Refused,  // the name is no lock file of ours: `reason` says what it is
    Failed,   // the system refused: `reason` says why
  };
  TState state = Failed;
  TFdHandle file;
  pid_t holder = 0;
  // Refused or Failed: "a symbolic link", "not a regular file", "owned by
  // uid 1000", "2 links", "open: Read-only file system". Taken: empty, or
  // why the pid could not be written ("write: No space left on device").
  std::string reason;
};

// Takes the lock on `name` in the folder `folderFd`, without waiting.
TInstanceLock TakeInstanceLock(int folderFd, const std::string& name);

}  // namespace platform
