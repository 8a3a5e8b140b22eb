#pragma once
// One home for turning a failed system call into an error: the path it was
// about and the system's reason, in the texts both programs show.
//
// Every function may be called from any thread.
#include <string>

#include "platform/rtl/exceptions.h"

namespace platform {

// The system's text for the errno value `err`, e.g. "Permission denied".
std::string SystemReason(int err);

// "Cannot open file "<path>". <reason>"
EFOpenError FileOpenError(const std::string& path, int err);
EFOpenError FileOpenError(const std::string& path, const std::string& reason);
// "Cannot create file "<path>". <reason>"
EFCreateError FileCreateError(const std::string& path, int err);
// "Cannot create directory "<path>". <reason>"
EInOutError DirectoryCreateError(const std::string& path, int err);

}  // namespace platform
