// What an operator runs around the service: `cmake --install` puts the
// programs and docs where the README says, scripts/setup.sh waits for the
// package manager's lock, and scripts/run.sh builds only the service.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(__FILE__).parent_path().parent_path().parent_path();
// The build tree that holds the program under test (<build>/service/Purgewaysvr).
const fs::path kBuildRoot = fs::path(PURGEWAYSVR_PATH).parent_path().parent_path();

int Shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteScript(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  testsupport::WriteFileBytes(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

TEST(InstallRules, ServiceInSbinEditorInBinDocsInShareDoc) {
  if (!fs::exists(kBuildRoot / "CMakeCache.txt")) GTEST_SKIP() << "no build tree at " << kBuildRoot;
  if (fs::exists(kBuildRoot / "editor") && !fs::exists(kBuildRoot / "editor/Purgeway"))
    GTEST_SKIP() << "the editor is not built yet";
  testsupport::TempDir prefix;
  ASSERT_EQ(Shell("cmake --install '" + kBuildRoot.string() + "' --prefix '" + prefix.path() +
                  "' >'" + prefix.file("log") + "' 2>&1"),
            0)
      << testsupport::ReadFileBytes(prefix.file("log"));
  fs::path root = prefix.path();
  EXPECT_TRUE(fs::is_regular_file(root / "sbin/Purgewaysvr"));
  EXPECT_EQ(fs::status(root / "sbin/Purgewaysvr").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_FALSE(fs::exists(root / "bin/Purgewaysvr"));
  if (fs::exists(kBuildRoot / "editor/Purgeway")) {
    EXPECT_TRUE(fs::is_regular_file(root / "bin/Purgeway"));
  }
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/purgeway/README.md"));
  EXPECT_TRUE(fs::is_regular_file(root / "share/doc/purgeway/doc/settings-file.md"));
  // The installed service runs.
  EXPECT_EQ(Shell("'" + (root / "sbin/Purgewaysvr").string() + "' --version >/dev/null"), 0);
}

// The scripts run in a copy of the tree with stand-ins for apt, dpkg-query,
// cmake and the program, which record how they were called.
class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* script : {"scripts/setup.sh", "scripts/run.sh"}) {
      fs::create_directories(tree / "scripts");
      fs::copy_file(kSourceRoot / script, tree / script);
    }
    WriteScript(bin / "apt-get", "echo \"apt-get $*\" >>'" + calls + "'\n");
    WriteScript(bin / "sudo", "\"$@\"\n");
    WriteScript(bin / "cmake", "echo \"cmake $*\" >>'" + calls + "'\n");
    WriteScript(tree / "build/service/Purgewaysvr", "echo \"Purgewaysvr $*\" >>'" + calls + "'\n");
  }
  int Run(const std::string& script) {
    return Shell("cd '" + temp.path() + "' && PATH='" + bin.string() + ":/usr/bin:/bin' bash '" +
                 (tree / script).string() + "' -silent >'" + temp.file("out") + "' 2>&1");
  }
  std::string Calls() const { return testsupport::ReadFileBytes(calls); }

  testsupport::TempDir temp;
  fs::path tree = fs::path(temp.path()) / "tree";
  fs::path bin = fs::path(temp.path()) / "bin";
  std::string calls = temp.file("calls");
};

TEST_F(ScriptTest, SetupWaitsForThePackageManagersLock) {
  WriteScript(bin / "dpkg-query", "exit 1\n");  // every package missing
  ASSERT_EQ(Run("scripts/setup.sh"), 0) << testsupport::ReadFileBytes(temp.file("out"));
  std::string calls = Calls();
  size_t update = calls.find("apt-get -o DPkg::Lock::Timeout=600 update");
  size_t install = calls.find("apt-get -o DPkg::Lock::Timeout=600 install ");
  EXPECT_NE(update, std::string::npos) << calls;
  EXPECT_NE(install, std::string::npos) << calls;
  EXPECT_LT(update, install);
}

TEST_F(ScriptTest, RunBuildsOnlyTheServiceAndPassesItsArguments) {
  WriteScript(bin / "dpkg-query", "echo 'install ok installed'\n");  // nothing missing
  ASSERT_EQ(Run("scripts/run.sh"), 0) << testsupport::ReadFileBytes(temp.file("out"));
  std::string calls = Calls();
  EXPECT_EQ(calls.find("apt-get"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--build build -j"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--target Purgewaysvr\n"), std::string::npos) << calls;
  // One build call only, and for that one target.
  size_t build = calls.find("--build");
  EXPECT_EQ(calls.find("--build", build + 1), std::string::npos) << calls;
  EXPECT_NE(calls.find("Purgewaysvr -silent\n"), std::string::npos) << calls;
}

}  // namespace
}  // namespace servicetest
