#pragma once
// A fresh temporary folder for one test, removed with everything in it when
// the test ends. Each test gets its own, so tests can run in parallel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "purgeway-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    fPath = made;
  }
  ~TempDir() {
    std::error_code ec;
    // Undo read-only bits tests may have set, so removal cannot fail.
    for (auto it = std::filesystem::recursive_directory_iterator(
             fPath, std::filesystem::directory_options::none, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_symlink())
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(fPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path without a trailing "/".
  const std::string& path() const { return fPath; }
  // The folder's path with one trailing "/".
  std::string slash() const { return fPath + "/"; }
  std::string file(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace testsupport
