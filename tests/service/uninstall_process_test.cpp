// -install, `systemctl add-wants` and -uninstall on the real program, in a
// mount namespace of their own where /etc/systemd/system is a temporary
// system root's and /run/systemd is empty (so no systemd is reloaded): the
// boot link goes with the unit, and the program says so.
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

// Runs `command` in its own mount namespace, with `root`'s unit folder in
// place of /etc/systemd/system. 77: the namespace or a mount was refused.
int RunInRoot(const std::string& root, const std::string& command, const std::string& out) {
  const std::string script =
      "mount --bind '" + root +
      "/etc/systemd/system' /etc/systemd/system || exit 77; "
      "if [ -d /run/systemd ]; then mount -t tmpfs tmpfs /run/systemd || exit 77; fi; " +
      command;
  const std::string line = "unshare --mount --propagation private sh -c \"" + script + "\" >'" +
                           out + "' 2>&1 </dev/null";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UninstallProcess, UninstallAfterAddWantsRemovesTheBootLink) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  if (!fs::is_directory("/etc/systemd/system")) GTEST_SKIP() << "no /etc/systemd/system here";
  if (std::system("command -v unshare >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "unshare is not installed";
  testsupport::TempDir temp;
  chmod(temp.path().c_str(), 0755);
  const std::string root = temp.file("root");
  const std::string units = root + "/etc/systemd/system";
  fs::create_directories(units);
  fs::create_directories(root + "/usr/lib/systemd/system");
  testsupport::WriteFileBytes(root + "/usr/lib/systemd/system/multi-user.target",
                              "[Unit]\nDescription=Multi-User System\n");
  // systemd runs only a program that no other user can replace: a copy in
  // a folder of root's.
  const std::string program = temp.file("sbin/Purgewaysvr");
  fs::create_directories(temp.file("sbin"));
  fs::copy_file(PURGEWAYSVR_PATH, program);
  chmod(program.c_str(), 0755);
  const std::string out = temp.file("out");

  int status = RunInRoot(root, "'" + program + "' -install", out);
  if (status == 77) GTEST_SKIP() << "no mount namespace here: " << testsupport::ReadFileBytes(out);
  ASSERT_EQ(status, 0) << testsupport::ReadFileBytes(out);
  ASSERT_TRUE(fs::exists(units + "/purgewayservice.service"));
  const std::string link = units + "/multi-user.target.wants/purgewayservice.service";
  if (std::system(("systemctl --root='" + root +
                   "' add-wants multi-user.target purgewayservice.service >/dev/null 2>&1")
                      .c_str()) != 0) {
    fs::create_directories(units + "/multi-user.target.wants");
    fs::create_symlink("/etc/systemd/system/purgewayservice.service", link);
  }
  ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link)));

  // Over the unit, -install says how to upgrade and how to reinstall.
  status = RunInRoot(root, "'" + program + "' -install", out);
  EXPECT_EQ(status, 1);
  EXPECT_NE(testsupport::ReadFileBytes(out).find("restart the service (systemctl restart "
                                                 "purgewayservice). To write the unit anew, run "
                                                 "Purgewaysvr -uninstall, then Purgewaysvr "
                                                 "-install."),
            std::string::npos)
      << testsupport::ReadFileBytes(out);

  status = RunInRoot(root, "'" + program + "' -uninstall", out);
  EXPECT_EQ(status, 0) << testsupport::ReadFileBytes(out);
  EXPECT_EQ(testsupport::ReadFileBytes(out),
            "Removed /etc/systemd/system/multi-user.target.wants/purgewayservice.service (a link "
            "to the unit)\nService uninstalled successfully\n");
  EXPECT_FALSE(fs::exists(units + "/purgewayservice.service"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

}  // namespace
}  // namespace servicetest
