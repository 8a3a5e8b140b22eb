/*
 * Creates a folder with its missing parents and sets the mode only when the folder did not exist
 * before. An existing folder keeps its own mode.
 */
#include "platform/folder_create.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "platform/files.h"
#include "platform/posix_error.h"

namespace platform {

std::string CreateFolderWithMode(const std::string& dir, unsigned mode) {
  // Checked before creating, since afterwards the folder exists either way.
  bool existed = DirectoryExists(dir);
  try {
    if (!ForceDirectories(dir)) return SystemReason(errno);
  } catch (const std::exception& e) {
    return e.what();
  }
  if (existed) return {};
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return SystemReason(errno);
  std::string error = fchmod(fd, static_cast<mode_t>(mode)) == 0 ? "" : SystemReason(errno);
  close(fd);
  return error;
}

}  // namespace platform
