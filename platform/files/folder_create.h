#pragma once
// Opening, and creating where missing, a folder that root keeps its own
// files in: the settings folder and the log folder. Resolved by the one
// component walk from "/" (path_walk.h), so that a user who owns a folder on
// the path cannot swap a folder for a link and have root create folders and
// write files where that user chooses:
// - every folder a name is looked up in is root's or this process's user's,
//   and not writable by group or others unless sticky (as /tmp);
// - the folder itself is root's or this process's user's and not writable by
//   group or others, sticky or not (others could plant names in it);
// - a link is followed only where LinkMayBeFollowed allows it;
// - a missing folder is made with mkdirat in the checked folder before it,
//   with exactly `mode` whatever the umask; an existing one keeps its mode.
//
// Threads: any; nothing is shared.
#include <sys/types.h>

#include <string>

#include "platform/files/fd_handle.h"

namespace platform {

struct TTrustedFolder {
  // The folder, opened O_RDONLY | O_DIRECTORY; invalid when refused or failed.
  TFdHandle folder;
  // The walk stopped at a folder or link that fails the rules above (as
  // opposed to a system error or something in the way that is no folder).
  bool refused = false;
  // Empty when the folder was reached, else why not, naming the component
  // the walk stopped at unless it is `dir` itself: "writable by group or
  // others", "/x is owned by uid 1000", "/x/file is not a folder", "No space
  // left on device".
  std::string reason;
  // The errno when a system error stopped the walk (EMFILE, ENOMEM, EACCES,
  // ...), else 0.
  int error = 0;
};

// Walks to `dir` (absolute) under the rules above. Never raises.
TTrustedFolder CreateTrustedFolder(const std::string& dir, mode_t mode);

}  // namespace platform
