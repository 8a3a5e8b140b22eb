/*
 * Checks how special folders, directory creation, existence tests and file-name helpers behave,
 * using small case tables that each carry a SCOPED_TRACE label. ProgramDataEnv changes PROGRAMDATA
 * for one scope and puts back the old value when it is destroyed, so each case sees only its own
 * setting. Directory tests run inside a TempDir.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>

#include "platform/rtl/exceptions.h"
#include "platform/service/version.h"
#include "tests/support/temp_dir.h"

using namespace platform;

namespace {

// Sets or removes PROGRAMDATA for one test and puts the old value back.
class ProgramDataEnv {
 public:
  explicit ProgramDataEnv(const char* value) {
    // The old value is copied right away, because a later setenv may overwrite the string that
    // getenv returned.
    if (const char* old = getenv("PROGRAMDATA")) fOld = old;
    if (value)
      setenv("PROGRAMDATA", value, 1);
    else
      unsetenv("PROGRAMDATA");
  }
  // If the variable was unset before, it is unset again, so a case that set it leaves nothing
  // behind for the next case.
  ~ProgramDataEnv() {
    if (fOld)
      setenv("PROGRAMDATA", fOld->c_str(), 1);
    else
      unsetenv("PROGRAMDATA");
  }

 private:
  // Empty means PROGRAMDATA was unset when this object was built.
  std::optional<std::string> fOld;
};

}  // namespace

TEST(SpecialFolder, CommonAppDataHasExactlyOneTrailingSlash) {
  // An empty or unset PROGRAMDATA falls back to "/var/lib/". Any run of trailing slashes becomes
  // exactly one, so "/srv/data//" gives "/srv/data/". Ids other than 35 give "" even when the
  // variable is set.
  struct Case {
    const char* env;  // nullptr: unset
    int id;
    const char* expected;
  } cases[] = {
      {nullptr, 35, "/var/lib/"},
      {"", 35, "/var/lib/"},
      {"/srv/data", 35, "/srv/data/"},
      {"/srv/data/", 35, "/srv/data/"},
      {"/srv/data//", 35, "/srv/data/"},
      {"/", 35, "/"},
      {"/srv/data", 26, ""},
      {nullptr, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.env ? c.env : "(unset)") << " id " << c.id);
    // Declared inside the loop, so the destructor restores the variable before the next case
    // starts.
    ProgramDataEnv env(c.env);
    EXPECT_EQ(GetSpecialFolder(c.id), c.expected);
  }
}

TEST(SpecialFolder, SettingsFolderIsCreatedAndKept) {
  testsupport::TempDir tmp;
  ProgramDataEnv env(tmp.path().c_str());
  const std::string folder = GetSpecialFolder(35) + "Purgeway/";
  EXPECT_EQ(folder, tmp.slash() + "Purgeway/");
  ASSERT_TRUE(ForceDirectories(folder));
  testsupport::WriteFileBytes(folder + "settings.ini", "[schedule]\r\n");
  // A second call on an existing folder still returns true and leaves the settings file untouched.
  EXPECT_TRUE(ForceDirectories(folder));
  EXPECT_EQ(testsupport::ReadFileBytes(folder + "settings.ini"), "[schedule]\r\n");
}

TEST(Files, ForceDirectoriesCreatesParentsAndReportsFailure) {
  testsupport::TempDir tmp;
  EXPECT_TRUE(ForceDirectories(tmp.file("a/b/c")));
  EXPECT_TRUE(DirectoryExists(tmp.file("a/b/c")));
  struct stat st;
  ASSERT_EQ(stat(tmp.file("a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0700, 0700);

  testsupport::WriteFileBytes(tmp.file("file"), "x");
  // A regular file in the way makes the call return false. Only the empty path in the try block
  // below throws EInOutError.
  EXPECT_FALSE(ForceDirectories(tmp.file("file/sub")));
  EXPECT_FALSE(ForceDirectories(tmp.file("file")));

  try {
    ForceDirectories("");
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
}

TEST(Files, ExistenceChecks) {
  testsupport::TempDir tmp;
  testsupport::WriteFileBytes(tmp.file("f.log"), "x");
  EXPECT_TRUE(FileExists(tmp.file("f.log")));
  EXPECT_FALSE(FileExists(tmp.path()));
  EXPECT_FALSE(FileExists(tmp.file("none")));
  EXPECT_TRUE(DirectoryExists(tmp.path()));
  EXPECT_FALSE(DirectoryExists(tmp.file("f.log")));
  EXPECT_FALSE(DirectoryExists(""));
}

TEST(Files, NameParts) {
  struct Case {
    const char* path;
    const char* ext;
    const char* name;
    const char* dir;
  } cases[] = {
      {"/var/log/app.log", ".log", "app.log", "/var/log/"},
      {"/var/log/app.tar.gz", ".gz", "app.tar.gz", "/var/log/"},
      {"/var/log.d/app", "", "app", "/var/log.d/"},
      {"/var/log/", "", "", "/var/log/"},
      {"app.", ".", "app.", ""},
      {".bashrc", ".bashrc", ".bashrc", ""},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFilePath(c.path), c.dir);
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Files, ExecutableAndVersion) {
  // This depends on the test binary being named test_platform.
  EXPECT_EQ(ExtractFileName(ExecutablePath()), "test_platform");
  EXPECT_EQ(GetVersionInfo(), "1.0.0.0");
  EXPECT_EQ(ProductName(), "Purgeway");
}
