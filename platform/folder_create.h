#pragma once
// Creating a folder that must end up with a fixed mode whatever the umask
// (the settings folder: a group- or world-writable one would be refused).
#include <string>

namespace platform {

// Creates `dir` with every missing parent (ForceDirectories); when `dir`
// itself was created here, sets its mode to `mode` through a descriptor
// opened without following links. Returns "" on success (an existing folder
// is left as it is), else the system's reason. Never raises.
std::string CreateFolderWithMode(const std::string& dir, unsigned mode);

}  // namespace platform
