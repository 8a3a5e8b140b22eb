#pragma once
// The service runs as root and deletes what its settings file names, so it
// reads that file only when nobody but root or the service's own user can
// have written it: neither the file nor its folder may be writable by group
// or others or be owned by another user.
#include <string>

namespace platform {

// Raises EFOpenError "Cannot open file "<file>". <reason>" when `folder` or
// `file` is untrusted. A folder or file that does not exist passes: there is
// nothing to read, and the caller's own open reports it.
void CheckTrustedSettings(const std::string& folder, const std::string& file);

}  // namespace platform
