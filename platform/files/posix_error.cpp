/*
 * Turns an errno value into the system's reason text with strerror_r, and builds the open, create
 * and directory errors from a path and that reason. Each FromStrerror overload matches one
 * strerror_r flavour, so the declared one is picked at compile time. An empty reason falls back to
 * "Unknown error N".
 */
#include "platform/files/posix_error.h"

#include <string.h>

namespace platform {
namespace {

// strerror_r comes in two flavours; each overload takes one of them.
[[maybe_unused]] std::string FromStrerror(int result, const char* buffer) {
  return result == 0 ? std::string(buffer) : std::string();
}
[[maybe_unused]] std::string FromStrerror(const char* result, const char*) {
  return result ? std::string(result) : std::string();
}

}  // namespace

std::string SystemReason(int err) {
  char buffer[256] = {};
  std::string reason = FromStrerror(strerror_r(err, buffer, sizeof buffer), buffer);
  // An empty text, from a failed call or an unknown code such as 1234, becomes "Unknown error
  // 1234".
  return reason.empty() ? "Unknown error " + std::to_string(err) : reason;
}

EFOpenError FileOpenError(const std::string& path, int err) {
  return FileOpenError(path, SystemReason(err));
}

EFOpenError FileOpenError(const std::string& path, const std::string& reason) {
  return EFOpenError("Cannot open file \"" + path + "\". " + reason);
}

EFCreateError FileCreateError(const std::string& path, int err) {
  return EFCreateError("Cannot create file \"" + path + "\". " + SystemReason(err));
}

EInOutError DirectoryCreateError(const std::string& path, int err) {
  return EInOutError("Cannot create directory \"" + path + "\". " + SystemReason(err));
}

}  // namespace platform
