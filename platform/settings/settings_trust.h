#pragma once
// The service runs as root and deletes what its settings file names, so it
// reads that file only when nobody but root or the service's own user can
// have written it. The file and its folder must be owned by one of those
// two and not be writable by group or others; every folder above must be
// owned by one of them and not be writable by group or others unless it is
// sticky (as /tmp is). The path is walked one folder at a time from "/"
// without following links, except a link owned by root or the service's
// user in a folder that group and others cannot write (such as /var/run).
// Every check is made on the descriptor that is then read, so nothing can
// be swapped between the check and the read.
#include <string>

#include "platform/files/file_read.h"

namespace platform {

// Opens `name` in `folder` for reading after the checks above. An invalid
// handle means there is nothing to read: the folder or the file does not
// exist. Raises EFOpenError "Cannot open file "<folder><name>". <reason>"
// when the file or a folder on its path is untrusted, when the file is a
// link, not a regular file (a FIFO or device is never waited on), or when
// the system refuses to open it. Any thread.
TFileHandle OpenTrustedSettings(const std::string& folder, const std::string& name);

}  // namespace platform
