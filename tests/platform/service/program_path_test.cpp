// The program that systemd is to run as root is the file the path names:
// a path that names a folder, or a file as if it were a folder, is refused
// however it is spelt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/service/service_install.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(ProgramPath, OnlyARegularFileNamedAsOnePasses) {
  testsupport::TempDir temp;
  const std::string dir = temp.file("bin");
  const std::string program = dir + "/Purgewaysvr";
  std::filesystem::create_directories(dir);
  chmod(temp.path().c_str(), 0755);
  chmod(dir.c_str(), 0755);
  std::filesystem::copy_file("/bin/true", program);
  chmod(program.c_str(), 0755);
  struct {
    std::string path;
    std::string reason;  // "" when accepted
  } cases[] = {
      {program, ""},
      {dir + "/./Purgewaysvr", ""},
      {dir + "//Purgewaysvr", ""},
      {dir, "\"" + dir + "\" is not a regular file"},
      {dir + "/", "\"" + dir + "\" is not a regular file"},
      {dir + "/.", "\"" + dir + "\" is not a regular file"},
      {program + "/", "\"" + program + "\" is not a folder"},
      {program + "/.", "\"" + program + "\" is not a folder"},
      {dir + "/../bin/Purgewaysvr", "\"" + dir + "/..\": \"..\" in the path"},
      {dir + "/..", "\"" + dir + "/..\": \"..\" in the path"},
      {dir + std::string(1, '\0') + "/Purgewaysvr", "the program's path holds a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::UntrustedProgramReason(c.path), c.reason);
  }
}

}  // namespace
