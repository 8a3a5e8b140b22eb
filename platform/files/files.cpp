/*
 * Splits and joins "/"-delimited path strings and wraps a few stat and mkdir calls.
 * ForceDirectories relies on ExcludeTrailingPathDelimiter and DirectoryExists: it gathers the
 * missing levels from the deepest upward, then creates them from the top down. ExecutablePath
 * reads its link through ReadLink.
 */
#include "platform/files/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/files/path_walk.h"
#include "platform/rtl/exceptions.h"

namespace platform {

std::string GetSpecialFolder(int folderId) {
  if (folderId != CSIDL_COMMON_APPDATA) return {};
  const char* env = std::getenv("PROGRAMDATA");
  std::string path = (env && *env) ? env : "/var/lib";
  // Exactly one trailing delimiter, however many the variable carried.
  while (path.size() > 1 && path.back() == PathDelim) path.pop_back();
  // PROGRAMDATA of "///" trims to "/" and is returned as it is rather than as "//".
  if (path == "/") return path;
  return path + PathDelim;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  if (!path.empty() && path.back() == PathDelim) return path;
  return path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  // Only one delimiter goes: "a//" gives "a/".
  if (path.size() > 1 && path.back() == PathDelim) return path.substr(0, path.size() - 1);
  return path;
}

bool ForceDirectories(const std::string& dir) {
  if (dir.empty()) throw EInOutError("Unable to create directory");
  const std::string target = ExcludeTrailingPathDelimiter(dir);
  if (DirectoryExists(target)) return true;
  // Walk down from the first existing parent, creating each missing level.
  std::vector<std::string> missing;
  std::string current = target;
  // For "a/b/c" where only "a" exists, missing becomes ["a/b/c", "a/b"]. A relative name without a
  // slash is pushed once, and then the npos break ends the loop.
  while (!current.empty() && current != "/" && !DirectoryExists(current)) {
    missing.push_back(current);
    const size_t slash = current.find_last_of(PathDelim);
    if (slash == std::string::npos) break;
    // A slash at index 0 means the parent is the root itself.
    current = slash == 0 ? "/" : current.substr(0, slash);
    while (current.size() > 1 && current.back() == PathDelim) current.pop_back();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another process may create the same level meanwhile: that is success.
    if (mkdir(it->c_str(), 0755) != 0 && !(errno == EEXIST && DirectoryExists(*it))) {
      // EEXIST with no folder there means something else holds the name, so it is reported as
      // ENOTDIR.
      if (errno == EEXIST) errno = ENOTDIR;
      return false;
    }
  }
  return true;
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExtractFileName(const std::string& path) {
  const size_t slash = path.find_last_of(PathDelim);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
  const size_t slash = path.find_last_of(PathDelim);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.find_last_of('.');
  // "dir.v1/archive.tar.gz" gives ".gz": the dot in the folder name is not seen. ".bashrc" gives
  // ".bashrc".
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ExecutablePath() {
  std::string path;
  // ReadLink grows its buffer, so a long path comes back whole.
  if (!ReadLink(AT_FDCWD, "/proc/self/exe", path)) return {};
  return path;
}

}  // namespace platform
