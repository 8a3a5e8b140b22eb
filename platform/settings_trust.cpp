#include "platform/settings_trust.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/exceptions.h"

namespace platform {
namespace {

// Empty when `path` is trusted (or missing), else the reason.
std::string Distrust(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return {};
  if (st.st_uid != 0 && st.st_uid != geteuid())
    return "\"" + path + "\" is owned by another user (uid " + std::to_string(st.st_uid) + ")";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "\"" + path + "\" is writable by group or others";
  return {};
}

}  // namespace

void CheckTrustedSettings(const std::string& folder, const std::string& file) {
  std::string reason = Distrust(folder);
  if (reason.empty()) reason = Distrust(file);
  if (!reason.empty()) throw EFOpenError("Cannot open file \"" + file + "\". " + reason);
}

}  // namespace platform
