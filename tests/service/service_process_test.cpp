// The real Purgewaysvr program as an operator meets it: every stop signal
// ends it cleanly after the tick in progress, an unknown argument touches
// nothing, and what goes wrong (a refused start, a settings folder that
// cannot be created, a tick's errors) shows on stderr.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <locale.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "tests/service/service_process.h"
#include "tests/support/log_wait.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

using testsupport::AllLogs;
using testsupport::WaitForLog;

// SIGHUP (a closed terminal, so with one) and SIGINT stop the service as
// SIGTERM does: after the run, with its totals and then the stop line.
TEST(ServiceProcess, EachStopSignalStopsTheServiceAfterItsRun) {
  for (auto [sig, terminal] : {std::pair{SIGHUP, TTerminal::Own}, {SIGINT, TTerminal::Inherit}}) {
    SCOPED_TRACE(strsignal(sig));
    testsupport::TempDir temp;
    std::string data = temp.file("data");
    fs::create_directories(data);
    testsupport::WriteFileBytes(data + "/old.log", std::string(1500, 'x'));
    fs::last_write_time(data + "/old.log",
                        fs::file_time_type::clock::now() - std::chrono::hours(24 * 30));
    std::string logs =
        MakeSettingsFolder(temp,
                           "[schedule]\r\nDaily=1\r\nDate=\r\nTime=10:30\r\ninitial=1\r\n"
                           "daysold=10\r\n\r\n[Directories]\r\n" +
                               data + "=0\r\n\r\n[Fileextensions]\r\n1=log\r\n\r\n") +
        "/logs";
    int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(inotifyFd, 0);
    inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
    TServiceProcess service(temp.path(), temp.path(), {}, {}, -1, terminal);
    if (terminal == TTerminal::Own && service.terminalFd < 0) {
      std::cout << "skipped: no pseudo-terminal can be made here\n";
      close(inotifyFd);
      continue;
    }
    ASSERT_TRUE(service.spawned);
    bool ran = WaitForLog(inotifyFd, logs, "|Run Complete. Reverting to schedule|");
    kill(service.pid, sig);
    int status = service.Wait();
    close(inotifyFd);
    ASSERT_TRUE(ran) << AllLogs(logs);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(data + "/old.log"));
    std::string text = AllLogs(logs);
    EXPECT_NE(text.find("|info.Deletefiles|1 Files deleted|"), std::string::npos) << text;
    ASSERT_GE(text.size(), 2u);
    std::string last = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
    EXPECT_NE(last.find("|info.purgewayservice|Purgeway Service Stopped|"), std::string::npos)
        << last;
    // A clean run says nothing on stderr.
    EXPECT_EQ(service.Err(), "");
  }
}

// An argument the program does not know, or -silent without what it
// silences, is a usage error: exit status 2, the usage on stderr, and no
// settings folder or log file created.
TEST(ServiceProcess, UsageErrorTouchesNothing) {
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"foo"}, "unknown argument 'foo'"},
      {{"-versions"}, "unknown argument '-versions'"},
      {{"--instal"}, "unknown argument '--instal'"},
      {{"/tmp"}, "unknown argument '/tmp'"},
      {{"-silent"}, "SILENT goes only with INSTALL or UNINSTALL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    testsupport::TempDir temp, out;
    TServiceProcess service(temp.path(), out.path(), c.args);
    ASSERT_TRUE(service.spawned);
    EXPECT_EQ(service.Wait(), 2);
    EXPECT_NE(service.Err().find("Purgewaysvr: " + c.error + "\nUsage: "), std::string::npos)
        << service.Err();
    EXPECT_EQ(service.Out(), "");
    EXPECT_TRUE(fs::is_empty(temp.path()));
  }
  testsupport::TempDir temp, out;
  TServiceProcess help(temp.path(), out.path(), {"--help"});
  EXPECT_EQ(help.Wait(), 0);
  EXPECT_EQ(help.Out().rfind("Usage: Purgewaysvr ", 0), 0u) << help.Out();
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A refused settings file stops the start with exit status 1, and says so on
// stderr even where no syslog daemon listens.
TEST(ServiceProcess, FailedStartIsReportedOnStderr) {
  testsupport::TempDir temp;
  std::string folder = MakeSettingsFolder(temp, "[Logging]\r\nloggingon=1\r\n");
  chmod((folder + "/settings.ini").c_str(), 0664);
  TServiceProcess service(temp.path(), temp.path());
  ASSERT_TRUE(service.spawned);
  EXPECT_EQ(service.Wait(), 1);
  EXPECT_NE(service.Err().find("Purgewaysvr: Service failed on start: Cannot open file \"" +
                               folder + "/settings.ini\"."),
            std::string::npos)
      << service.Err();
}

// A settings folder that cannot be created is reported with its path and the
// reason; the start goes on.
TEST(ServiceProcess, SettingsFolderThatCannotBeCreatedIsReported) {
  testsupport::TempDir temp;
  std::string blocker = temp.file("blocker");
  testsupport::WriteFileBytes(blocker, "a file where a folder should be");
  TServiceProcess service(blocker, temp.path());
  ASSERT_TRUE(service.spawned);
  EXPECT_TRUE(service.WaitForErr("\n")) << service.Err();
  kill(service.pid, SIGTERM);
  service.Wait();
  EXPECT_NE(service.Err().find("Purgewaysvr: Cannot create the settings folder \"" + blocker +
                               "/Purgeway/\": " + blocker + " is not a folder"),
            std::string::npos)
      << service.Err();
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// Without a settings file the service says once where it belongs, on stderr
// and in the log, in place of the lines of what it lacks; once a file is
// there, its own errors follow.
TEST(ServiceProcess, AMissingSettingsFileIsNamedOnce) {
  testsupport::TempDir temp, out;
  const std::string folder = MakeSettingsFolder(temp, "");
  fs::remove(folder + "/settings.ini");
  const std::string line = "Settings file not found: " + folder + "/settings.ini";
  TServiceProcess service(temp.path(), out.path());
  ASSERT_TRUE(service.spawned);
  EXPECT_TRUE(service.WaitForErr(line + "\n")) << service.Err();
  // Ticks go on without it; the file's errors show that some have passed.
  testsupport::WriteFileBytes(folder + "/settings.ini", "[schedule]\r\nDaily=1\r\nTime=10:30\r\n");
  EXPECT_TRUE(service.WaitForErr("File extensions not set\n")) << service.Err();
  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  EXPECT_EQ(service.Err(), "Purgewaysvr: " + line +
                               "\nPurgewaysvr: Directories not set\nPurgewaysvr: File extensions "
                               "not set\n");
  const std::string text = AllLogs(folder + "/logs");
  EXPECT_EQ(Count(text, "|error|" + line + "|"), 1u) << text;
  EXPECT_EQ(Count(text, "Date or Time not set"), 0u) << text;
}

// Started as a user other than root, the service says so once at start, on
// stderr and in the log, with what it means.
TEST(ServiceProcess, StartedAsAnotherUserItSaysSoOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to start it as another user";
  if (access(TServiceProcess::kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv here";
  const uid_t user = 65534;
  testsupport::TempDir temp, out;
  // A log folder the user may write; the settings stay root's.
  const std::string logs = temp.file("userlogs");
  ASSERT_EQ(mkdir(logs.c_str(), 0755), 0);
  ASSERT_EQ(chown(logs.c_str(), user, user), 0);
  MakeSettingsFolder(
      temp, "[schedule]\r\nDaily=1\r\nTime=10:30\r\n\r\n[Logging]\r\ndir=" + logs + "\r\n");
  TServiceProcess service(temp.path(), out.path(), {}, {}, -1, TTerminal::Inherit, user);
  ASSERT_TRUE(service.spawned);
  // A tick after the start's lines.
  EXPECT_TRUE(service.WaitForErr("File extensions not set\n")) << service.Err();
  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  const std::string line =
      "Not running as root but as uid 65534: only files that uid 65534 may delete are deleted, "
      "and a service running as root on these settings is not kept out";
  EXPECT_EQ(Count(service.Err(), "Purgewaysvr: warning: " + line + "\n"), 1u) << service.Err();
  const std::string text = AllLogs(logs);
  EXPECT_EQ(Count(text, "|warn|" + line + "|"), 1u) << text;
}

// Runs the program on the settings folder below `temp` (with `env` added
// to its environment), its output in `out`, until its first tick has said
// "File extensions not set" on stderr, then stops it with SIGTERM, which
// must end it with status 0. `err` receives its stderr.
void RunToTheFirstTickError(const testsupport::TempDir& temp, const testsupport::TempDir& out,
                            const std::vector<std::string>& env, std::string& err) {
  TServiceProcess service(temp.path(), out.path(), {}, env);
  ASSERT_TRUE(service.spawned);
  const bool ticked = service.WaitForErr("File extensions not set\n");
  kill(service.pid, SIGTERM);
  EXPECT_EQ(service.Wait(), 0);
  err = service.Err();
  ASSERT_TRUE(ticked) << err;
}

// The errors of a tick reach stderr too, not only the log file; where
// stderr is the journal (systemd's JOURNAL_STREAM names it) with the error
// priority in front, so the journal files them at that level.
TEST(ServiceProcess, TickErrorsAreReportedOnStderr) {
  for (bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "stderr is the journal" : "stderr is a plain file");
    testsupport::TempDir temp, out;
    MakeSettingsFolder(temp, "[schedule]\r\nDaily=1\r\nTime=10:30\r\n\r\n");
    // The child opens this same file (same inode) as its stderr.
    const std::string errFile = out.file("stderr");
    testsupport::WriteFileBytes(errFile, "");
    struct stat st {};
    ASSERT_EQ(stat(errFile.c_str(), &st), 0);
    std::vector<std::string> env;
    if (journal)
      env.push_back("JOURNAL_STREAM=" + std::to_string(st.st_dev) + ":" +
                    std::to_string(st.st_ino));
    std::string err;
    ASSERT_NO_FATAL_FAILURE(RunToTheFirstTickError(temp, out, env, err));
    const std::string prefix = journal ? "<3>" : "";
    EXPECT_EQ(err.rfind(prefix + "Purgewaysvr: Directories not set\n" + prefix +
                            "Purgewaysvr: File extensions not set\n",
                        0),
              0u)
        << err;
  }
}

// A locale that the environment names but the machine lacks leaves the
// whole process in the C locale, dates included; the service says so once
// at start, on stderr and in the log, naming the locale and the forms it
// then reads. Variables are looked up as setlocale does: LC_ALL, then the
// category's own, then LANG.
TEST(ServiceProcess, ALocaleThatIsNotInstalledIsSaidOnceAtStart) {
  const char* const kVariables[] = {
      "LC_ALL",     "LC_TIME",      "LANG",           "LC_CTYPE",         "LC_NUMERIC",
      "LC_COLLATE", "LC_MONETARY",  "LC_MESSAGES",    "LC_PAPER",         "LC_NAME",
      "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"};
  const struct {
    std::vector<std::string> env;  // the variables set; all others are unset
    const char* missing;           // the locale named, or null: nothing said
  } cases[] = {
      {{"LC_TIME=en_GB.UTF-8"}, "en_GB.UTF-8"},
      {{"LANG=zz_ZZ.UTF-8"}, "zz_ZZ.UTF-8"},
      {{"LANG=C.UTF-8", "LC_TIME=zz_ZZ.UTF-8"}, "zz_ZZ.UTF-8"},
      {{"LC_ALL=zz_ZZ.UTF-8", "LC_TIME=C.UTF-8"}, "zz_ZZ.UTF-8"},
      // LC_TIME's own is there, but setlocale loads all categories or none.
      {{"LC_TIME=C.UTF-8", "LANG=zz_ZZ.UTF-8"}, "zz_ZZ.UTF-8"},
      {{"LC_ALL=C.UTF-8", "LC_TIME=zz_ZZ.UTF-8"}, nullptr},
      {{"LANG=C.UTF-8"}, nullptr},
      {{}, nullptr},
  };
  for (const auto& c : cases) {
    std::string title;
    for (const std::string& e : c.env) title += e + " ";
    SCOPED_TRACE(title);
    if (c.missing) {
      locale_t there = newlocale(LC_ALL_MASK, c.missing, static_cast<locale_t>(0));
      if (there) {
        freelocale(there);
        std::cerr << "skipped: " << c.missing << " is installed here\n";
        continue;
      }
    }
    std::vector<std::string> env;
    for (const char* variable : kVariables) {
      std::string entry = std::string(variable) + "=";
      for (const std::string& e : c.env)
        if (e.rfind(entry, 0) == 0) entry = e;
      env.push_back(entry);
    }
    testsupport::TempDir temp, out;
    const std::string logs =
        MakeSettingsFolder(temp, "[schedule]\r\nDaily=1\r\nTime=10:30\r\n") + "/logs";
    // The first tick's error comes after everything the start says.
    std::string err;
    ASSERT_NO_FATAL_FAILURE(RunToTheFirstTickError(temp, out, env, err));
    const std::string text = AllLogs(logs);
    if (!c.missing) {
      EXPECT_EQ(err.find("Locale"), std::string::npos) << err;
      EXPECT_EQ(text.find("Locale"), std::string::npos) << text;
      continue;
    }
    const std::string line = "Locale \"" + std::string(c.missing) +
                             "\" is not installed; dates are read as MM/dd/yy and times as hh:nn";
    EXPECT_EQ(err.rfind("Purgewaysvr: warning: " + line + "\n", 0), 0u) << err;
    EXPECT_EQ(err.find("Locale", err.find('\n')), std::string::npos) << err;  // once
    EXPECT_NE(text.find("|warn|" + line + "|"), std::string::npos) << text;
  }
}

// A stderr whose reader has gone (a pipe closed at its far end) must not end
// the service: the first tick's errors fail to reach it, and the service
// goes on logging until it is stopped.
TEST(ServiceProcess, ClosedStderrDoesNotEndTheService) {
  testsupport::TempDir temp;
  std::string logs = MakeSettingsFolder(temp, "[schedule]\r\nDaily=1\r\nTime=10:30\r\n") + "/logs";
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
  close(pipeFds[0]);  // no reader, ever
  int inotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(inotifyFd, 0);
  inotify_add_watch(inotifyFd, logs.c_str(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
  TServiceProcess service(temp.path(), temp.path(), {}, {}, pipeFds[1]);
  close(pipeFds[1]);
  ASSERT_TRUE(service.spawned);
  // Written after the tick's first error line went to stderr.
  bool logged = WaitForLog(inotifyFd, logs, "|error|File extensions not set|");
  kill(service.pid, SIGTERM);
  int status = service.Wait();
  close(inotifyFd);
  EXPECT_TRUE(logged) << AllLogs(logs);
  EXPECT_EQ(status, 0);
  std::string text = AllLogs(logs);
  EXPECT_NE(text.find("|error|Directories not set|"), std::string::npos) << text;
  EXPECT_NE(text.find("|Purgeway Service Stopped|"), std::string::npos) << text;
}

}  // namespace
}  // namespace servicetest
