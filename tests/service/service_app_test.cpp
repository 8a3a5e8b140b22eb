// The service framework: the run timer's message loop, the event log's
// stderr lines, the command line, install and uninstall against a temporary
// unit folder, and the foreground run with its stop requests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "platform/service/message_loop.h"
#include "platform/service/service_app.h"
#include "platform/service/timer.h"
#include "tests/service/service_app_run.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

// A loop on a time that only the test moves.
struct TLoopFixture {
  int64_t now = 0;
  platform::TMessageLoop loop{[this] { return now; }};
};

TEST(MessageLoop, TimerTicksEveryIntervalAndRestartsWhenReEnabled) {
  TLoopFixture f;
  platform::TTimer timer(f.loop);
  std::vector<int64_t> ticks;
  timer.SetInterval(30000);
  timer.OnTimer = [&](platform::TTimer& t) {
    ticks.push_back(f.now);
    // The service's tick: off while it works (here: 5 s), then on again.
    t.SetEnabled(false);
    f.now += 5000;
    t.SetEnabled(true);
  };
  EXPECT_EQ(f.loop.ProcessDue(0), -1);  // disabled: nothing due, ever
  timer.SetEnabled(true);
  EXPECT_EQ(f.loop.ProcessDue(29999), 1);
  EXPECT_TRUE(ticks.empty());
  f.now = 30000;
  f.loop.ProcessDue(f.now);
  EXPECT_EQ(ticks, std::vector<int64_t>{30000});
  // Next tick one full interval after the handler's end (35000).
  EXPECT_EQ(f.loop.ProcessDue(64999), 1);
  f.now = 65000;
  f.loop.ProcessDue(f.now);
  EXPECT_EQ(ticks, (std::vector<int64_t>{30000, 65000}));
  timer.SetEnabled(false);
  EXPECT_EQ(f.loop.ProcessDue(1000000), -1);
  EXPECT_EQ(ticks.size(), 2u);
}

TEST(MessageLoop, HandlerExceptionGoesToTheHandlerAndTheLoopGoesOn) {
  TLoopFixture f;
  platform::TTimer timer(f.loop);
  timer.SetInterval(10);
  int calls = 0;
  timer.OnTimer = [&](platform::TTimer&) {
    ++calls;
    throw platform::EInOutError("tick failed");
  };
  std::vector<std::string> errors;
  f.loop.SetExceptionHandler([&](const std::exception& e) { errors.push_back(e.what()); });
  timer.SetEnabled(true);
  f.loop.ProcessDue(10);
  f.loop.ProcessDue(20);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(errors, (std::vector<std::string>{"tick failed", "tick failed"}));
}

using testsupport::TStderrCapture;

TEST(EventLog, EveryEntryIsAlsoOneLineOnStandardError) {
  testsupport::TempDir temp;
  std::vector<std::string> syslogged;
  platform::SetEventLogSink(
      [&](platform::TEventType, const std::string& message) { syslogged.push_back(message); });
  std::string text;
  {
    TStderrCapture capture(temp.file("stderr"));
    platform::LogEvent(platform::TEventType::Error, "Service failed on start: bad\nline");
    platform::LogEvent(platform::TEventType::Warning, "careful \\n");
    platform::ReportOnStderr(platform::TEventType::Error, "Directories not set");
    // A tick's error holds the log file's text, paths escaped already: it
    // reads as in the log, only what is still raw is escaped.
    platform::ReportOnStderr(platform::TEventType::Error, "Cannot read: /d/a\\\\b\\n\t");
    text = capture.Text();
  }
  platform::SetEventLogSink(nullptr);
  const std::string program = platform::ProgramFileName();
  EXPECT_EQ(text, program + ": Service failed on start: bad\\nline\n" + program +
                      ": warning: careful \\\\n\n" + program + ": Directories not set\n" + program +
                      ": Cannot read: /d/a\\\\b\\n\\t\n");
  // The stderr-only report stays out of syslog.
  EXPECT_EQ(syslogged,
            (std::vector<std::string>{"Service failed on start: bad\nline", "careful \\n"}));
}

// Sets an environment variable for one scope (unset when `value` is null).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : fName(name) {
    if (const char* old = getenv(name)) fOld = old, fHadOld = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (fHadOld)
      setenv(fName.c_str(), fOld.c_str(), 1);
    else
      unsetenv(fName.c_str());
  }

 private:
  std::string fName, fOld;
  bool fHadOld = false;
};

std::string DeviceAndInode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// Under systemd, stderr is the journal: each line then carries its priority
// and syslog gets no second copy. Anywhere else both, unprefixed.
TEST(EventLog, OnTheJournalStreamLinesCarryTheirPriorityAndSyslogIsSkipped) {
  testsupport::TempDir temp;
  const std::string errFile = temp.file("stderr"), other = temp.file("other");
  testsupport::WriteFileBytes(errFile, "");
  testsupport::WriteFileBytes(other, "");
  const std::string self = DeviceAndInode(errFile);
  const std::string program = platform::ProgramFileName();
  const std::string plain = program + ": Disk gone\n" + program + ": warning: careful\n" + program +
                            ": Purgeway up\n" + program + ": Directories not set\n";
  const std::string prefixed = "<3>" + program + ": Disk gone\n<4>" + program +
                               ": warning: careful\n<6>" + program + ": Purgeway up\n<3>" +
                               program + ": Directories not set\n";
  const std::vector<std::string> allToSyslog{"Disk gone", "careful", "Purgeway up"};
  const struct {
    const char* name;
    std::optional<std::string> journalStream;
    std::string err;
    std::vector<std::string> syslogged;
  } cases[] = {
      {"no JOURNAL_STREAM", std::nullopt, plain, allToSyslog},
      {"JOURNAL_STREAM names stderr", self, prefixed, {}},
      {"JOURNAL_STREAM names another file", DeviceAndInode(other), plain, allToSyslog},
      {"device only", self.substr(0, self.find(':')), plain, allToSyslog},
      {"inode with trailing text", self + "x", plain, allToSyslog},
      {"empty", std::string(), plain, allToSyslog},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv env("JOURNAL_STREAM", c.journalStream ? c.journalStream->c_str() : nullptr);
    std::vector<std::string> syslogged;
    platform::SetEventLogSink(
        [&](platform::TEventType, const std::string& message) { syslogged.push_back(message); });
    std::string text;
    {
      TStderrCapture capture(errFile);
      platform::LogEvent(platform::TEventType::Error, "Disk gone");
      platform::LogEvent(platform::TEventType::Warning, "careful");
      platform::LogEvent(platform::TEventType::Information, "Purgeway up");
      platform::ReportOnStderr(platform::TEventType::Error, "Directories not set");
      text = capture.Text();
    }
    platform::SetEventLogSink(nullptr);
    EXPECT_EQ(text, c.err);
    EXPECT_EQ(syslogged, c.syslogged);
  }
}

class ServiceAppTest : public ::testing::Test {
 protected:
  using TResult = TAppRunResult;
  void SetUp() override {
    // A program only root can change, in a folder whose name needs quoting.
    std::filesystem::create_directories(temp.file("pur geway"));
    chmod(temp.path().c_str(), 0755);
    chmod(temp.file("pur geway").c_str(), 0755);
    std::filesystem::copy_file("/bin/true", program);
    chmod(program.c_str(), 0755);
    std::filesystem::create_directories(units);
  }
  TResult RunWith(std::vector<std::string> args, bool systemd = true) {
    platform::TServiceInstallOptions options;
    options.unitFolder = units;
    options.programPath = program;
    options.systemdRunning = [systemd] { return systemd; };
    options.reloadDaemon = [this](std::string&) {
      ++reloads;
      return true;
    };
    return RunServiceApp(std::move(args), options, [this](platform::TService& module) {
      module.DisplayName = "Purgeway";
      module.OnStart = [this](platform::TService&, bool&) { ++starts; };
    });
  }
  std::string Unit() const { return units + "/purgewayservice.service"; }

  testsupport::TempDir temp;
  std::string program = temp.file("pur geway/Purgewaysvr");
  std::string units = temp.file("units");
  int reloads = 0;
  int starts = 0;
};

TEST_F(ServiceAppTest, InstallAndUninstallSwitches) {
  struct {
    std::vector<std::string> args;
    bool systemd;
    int status;
    const char* out;
    const char* err;  // start of stderr
    bool unitAfter;
    int reloads;
  } cases[] = {
      {{"-INSTALL"}, true, 0, "Service installed successfully\n", "", true, 1},
      {{"/install", "/silent"}, true, 0, "", "", true, 1},
      {{"-Install"}, false, 0, "Service installed successfully\n", "", true, 0},
      {{"-UNINSTALL"}, true, 0, "Service uninstalled successfully\n", "", false, 1},
      {{"/uninstall", "-SILENT"},
       true,
       1,
       "",
       "Service \"purgewayservice\" failed to uninstall with error: \"The specified service does "
       "not exist as an installed service.\"",
       false,
       0},
  };
  for (const auto& c : cases) {
    std::string title;
    for (const std::string& a : c.args) title += a + " ";
    SCOPED_TRACE(title);
    // Uninstalling finds the unit the row before it installed, except in the failure row.
    if (strcasecmp(c.args[0].c_str() + 1, "uninstall") == 0 && c.status == 0)
      testsupport::WriteFileBytes(Unit(), "[Unit]\n");
    reloads = 0;
    TResult r = RunWith(c.args, c.systemd);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(std::filesystem::exists(Unit()), c.unitAfter);
    if (c.unitAfter) {
      EXPECT_NE(testsupport::ReadFileBytes(Unit()).find("\nExecStart=\"" + program + "\"\n"),
                std::string::npos);
    }
    EXPECT_EQ(reloads, c.reloads);
    EXPECT_EQ(starts, 0);
    std::filesystem::remove(Unit());
  }
}

TEST_F(ServiceAppTest, InstallingTwiceFailsEvenWhenSilent) {
  ASSERT_EQ(RunWith({"-install"}).status, 0);
  TResult r = RunWith({"-install", "-silent"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
}

TEST_F(ServiceAppTest, AUnitFolderOthersCanRenameInIsNeitherWrittenNorDeletedIn) {
  // Whoever may rename in a folder above the unit folder could swap in
  // another folder for root to write the unit into, or to delete from.
  const std::string open = temp.file("open");
  std::filesystem::create_directories(open + "/units");
  chmod((open + "/units").c_str(), 0755);
  chmod(open.c_str(), 0777);
  units = open + "/units";
  TResult r = RunWith({"-install"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(open), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Unit()));

  testsupport::WriteFileBytes(Unit(), "[Unit]\n");
  r = RunWith({"-uninstall"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(open), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::exists(Unit()));
  EXPECT_EQ(reloads, 0);
}

// Over an existing unit, -install fails as before, but says how to upgrade
// (the unit names the installed program, so new binaries need no new unit)
// and how to write the unit anew.
TEST_F(ServiceAppTest, InstallOverAnExistingUnitSaysHowToUpgradeAndReinstall) {
  ASSERT_EQ(RunWith({"-install"}).status, 0);
  const std::string unit = testsupport::ReadFileBytes(Unit());
  for (const char* silent : {"", "-silent"}) {
    SCOPED_TRACE(silent);
    std::vector<std::string> args{"-install"};
    if (*silent) args.push_back(silent);
    TResult r = RunWith(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "Service \"purgewayservice\" failed to install with error: \"The specified service "
              "already exists.\"\nThe unit runs the installed program by its path, so an upgrade "
              "needs no new unit: install the new build (cmake --install build --strip) and "
              "restart the service (systemctl restart purgewayservice). To write the unit anew, "
              "run Purgewaysvr -uninstall, then Purgewaysvr -install.\n");
    EXPECT_EQ(testsupport::ReadFileBytes(Unit()), unit);
  }
}

// A unit folder laid out as systemd keeps it, in a temporary system root:
// the unit, and the links `systemctl add-wants` or `enable` make to it.
class UninstallLinksTest : public ServiceAppTest {
 protected:
  void SetUp() override {
    ServiceAppTest::SetUp();
    std::filesystem::create_directories(etcUnits);
    std::filesystem::create_directories(libUnits);
    for (const char* target : {"multi-user.target", "graphical.target"})
      testsupport::WriteFileBytes(libUnits + "/" + target, "[Unit]\nDescription=Target\n");
  }
  TResult RunIn(std::vector<std::string> args) {
    units = etcUnits;
    return RunWith(std::move(args));
  }
  // A link in `folder` (below the unit folder) named `name` to `target`, as
  // `systemctl --root add-wants` makes it where it can, else by hand.
  void AddLink(const std::string& folder, const std::string& name, const std::string& target) {
    std::filesystem::create_directories(etcUnits + "/" + folder);
    std::filesystem::create_symlink(target, etcUnits + "/" + folder + "/" + name);
  }
  bool LinkExists(const std::string& path) const {
    return std::filesystem::is_symlink(std::filesystem::symlink_status(etcUnits + "/" + path));
  }

  std::string root = temp.file("root");
  std::string etcUnits = root + "/etc/systemd/system";
  std::string libUnits = root + "/usr/lib/systemd/system";
};

TEST_F(UninstallLinksTest, UninstallRemovesTheLinksToTheUnitAndSaysSo) {
  ASSERT_EQ(RunIn({"-install", "-silent"}).status, 0);
  const std::string unitInLinks = "/etc/systemd/system/purgewayservice.service";
  // systemctl itself makes the boot links where it is installed.
  const bool systemctl =
      std::system(("systemctl --root='" + root +
                   "' add-wants multi-user.target purgewayservice.service >/dev/null 2>&1 && "
                   "systemctl --root='" +
                   root + "' add-requires graphical.target purgewayservice.service >/dev/null 2>&1")
                      .c_str()) == 0;
  if (!systemctl) {
    AddLink("multi-user.target.wants", "purgewayservice.service", unitInLinks);
    AddLink("graphical.target.requires", "purgewayservice.service", unitInLinks);
  }
  ASSERT_TRUE(LinkExists("multi-user.target.wants/purgewayservice.service"));
  ASSERT_TRUE(LinkExists("graphical.target.requires/purgewayservice.service"));
  // A relative link to the unit is one too; links that lead elsewhere, or
  // carry another name, or folders of another kind, are not ours.
  AddLink("timers.target.wants", "purgewayservice.service", "../purgewayservice.service");
  AddLink("basic.target.wants", "purgewayservice.service", "/etc/systemd/system/other.service");
  AddLink("basic.target.wants", "other.service", unitInLinks);
  AddLink("sysinit.target.upholds", "purgewayservice.service", unitInLinks);
  AddLink("default.target.wants", "purgewayservice.service", "/lib/purgewayservice.service");
  // A .wants "folder" that is a link to another folder is not entered.
  std::filesystem::create_directories(temp.file("elsewhere"));
  std::filesystem::create_symlink(unitInLinks, temp.file("elsewhere/purgewayservice.service"));
  std::filesystem::create_directory_symlink(temp.file("elsewhere"),
                                            etcUnits + "/linked.target.wants");
  reloads = 0;
  TResult r = RunIn({"-uninstall"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(std::filesystem::exists(etcUnits + "/purgewayservice.service"));
  for (const char* gone : {"multi-user.target.wants/purgewayservice.service",
                           "graphical.target.requires/purgewayservice.service",
                           "timers.target.wants/purgewayservice.service"}) {
    EXPECT_FALSE(LinkExists(gone)) << gone;
    EXPECT_NE(r.out.find("Removed " + etcUnits + "/" + gone + " (a link to the unit)\n"),
              std::string::npos)
        << r.out;
  }
  for (const char* kept :
       {"basic.target.wants/purgewayservice.service", "basic.target.wants/other.service",
        "sysinit.target.upholds/purgewayservice.service",
        "default.target.wants/purgewayservice.service"})
    EXPECT_TRUE(LinkExists(kept)) << kept;
  EXPECT_TRUE(std::filesystem::is_symlink(temp.file("elsewhere/purgewayservice.service")));
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
            "Service uninstalled successfully\n");
  EXPECT_EQ(reloads, 1);
}

// A link left dangling by a unit removed by hand is removed too; the run
// still says that the unit was not there. With -silent nothing is printed
// on success.
TEST_F(UninstallLinksTest, DanglingLinkGoesEvenWhenTheUnitIsGone) {
  AddLink("multi-user.target.wants", "purgewayservice.service",
          "/etc/systemd/system/purgewayservice.service");
  TResult r = RunIn({"-uninstall"});
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(LinkExists("multi-user.target.wants/purgewayservice.service"));
  EXPECT_NE(r.out.find("Removed " + etcUnits +
                       "/multi-user.target.wants/purgewayservice.service (a link to the unit)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("does not exist as an installed service"), std::string::npos) << r.err;

  ASSERT_EQ(RunIn({"-install", "-silent"}).status, 0);
  AddLink("multi-user.target.wants", "purgewayservice.service",
          "/etc/systemd/system/purgewayservice.service");
  r = RunIn({"-uninstall", "-silent"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(LinkExists("multi-user.target.wants/purgewayservice.service"));
}

// A link's target is read whole, however long: one of the longest a link
// may hold that names the unit goes, one as long naming another unit stays.
TEST_F(UninstallLinksTest, LinksWithTheLongestTargetsAreReadWhole) {
  ASSERT_EQ(RunIn({"-install", "-silent"}).status, 0);
  auto padded = [](const std::string& target) {
    std::string text = target;
    while (text.size() + 2 <= PATH_MAX - 1) text = "/." + text;
    return text;
  };
  const std::string unit = padded("/etc/systemd/system/purgewayservice.service");
  const std::string other = padded("/etc/systemd/system/other.service");
  ASSERT_GE(unit.size(), static_cast<size_t>(PATH_MAX - 2));
  AddLink("multi-user.target.wants", "purgewayservice.service", unit);
  AddLink("graphical.target.wants", "purgewayservice.service", other);
  ASSERT_EQ(
      std::filesystem::read_symlink(etcUnits + "/multi-user.target.wants/purgewayservice.service")
          .string(),
      unit);
  const TResult r = RunIn({"-uninstall"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(LinkExists("multi-user.target.wants/purgewayservice.service")) << r.out;
  EXPECT_TRUE(LinkExists("graphical.target.wants/purgewayservice.service"));
}

// Only the documented switches do anything; every other argument is a usage
// error that neither starts the service nor touches the unit folder.
TEST_F(ServiceAppTest, CommandLineAcceptsOnlyItsSwitches) {
  struct {
    std::vector<std::string> args;
    int status;
    const char* out;  // part of stdout
    const char* err;  // part of stderr
  } cases[] = {
      {{"--help"}, 0, "Usage: Purgewaysvr [-install | -uninstall] [-silent]\n", ""},
      {{"-h"}, 0, "-install", ""},
      {{"--version"}, 0, "Purgewaysvr 1.0.0.0\n", ""},
      {{"foo"}, 2, "", "Purgewaysvr: unknown argument 'foo'\nUsage: Purgewaysvr"},
      {{"-versions"}, 2, "", "unknown argument '-versions'"},
      {{"--install"}, 2, "", "unknown argument '--install'"},
      {{"/etc"}, 2, "", "unknown argument '/etc'"},
      {{"-install", "foo"}, 2, "", "unknown argument 'foo'"},
      {{"-install", "-uninstall"}, 2, "", "exclude each other"},
      {{"-silent"}, 2, "", "Purgewaysvr: SILENT goes only with INSTALL or UNINSTALL\nUsage: "},
      {{"/SILENT"}, 2, "", "SILENT goes only with INSTALL or UNINSTALL"},
      {{"--version", "-silent"}, 2, "", "SILENT goes only with INSTALL or UNINSTALL"},
      {{""}, 2, "", "unknown argument ''"},
  };
  for (const auto& c : cases) {
    std::string title;
    for (const std::string& a : c.args) title += "[" + a + "] ";
    SCOPED_TRACE(title);
    TResult r = RunWith(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    }
    if (c.status == 2) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(std::filesystem::is_empty(units));
  }
}

// systemd runs the unit's program as root: a program that another user can
// replace, or reached through a folder another user can change, is refused.
TEST_F(ServiceAppTest, InstallRefusesAProgramOthersCouldReplace) {
  const std::string dir = temp.file("pur geway");
  struct {
    const char* name;
    std::function<void()> arrange;
    std::string path;    // programPath
    std::string reason;  // part of the error
  } cases[] = {
      {"folder writable by others", [&] { chmod(dir.c_str(), 0757); }, program,
       "\"" + dir + "\" can be written by a user other than root"},
      {"folder writable by group", [&] { chmod(dir.c_str(), 0775); }, program,
       "\"" + dir + "\" can be written by a user other than root"},
      {"sticky folder above it", [&] { chmod(temp.path().c_str(), 01777); }, program, ""},
      {"program writable by others", [&] { chmod(program.c_str(), 0757); }, program,
       "\"" + program + "\" can be written by a user other than root"},
      {"program writable by group", [&] { chmod(program.c_str(), 0775); }, program,
       "\"" + program + "\" can be written by a user other than root"},
      {"a link on the path",
       [&] { std::filesystem::create_directory_symlink(dir, temp.file("link")); },
       temp.file("link/Purgewaysvr"), "\"" + temp.file("link") + "\" is a symbolic link"},
      {"missing program", [] {}, temp.file("pur geway/none"), "No such file or directory"},
      {"relative path", [] {}, "Purgewaysvr", "is not an absolute path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    chmod(temp.path().c_str(), 0755);
    chmod(dir.c_str(), 0755);
    chmod(program.c_str(), 0755);
    std::filesystem::remove(temp.file("link"));
    c.arrange();
    std::string error = platform::UntrustedProgramReason(c.path);
    if (c.reason.empty()) {
      EXPECT_EQ(error, "");
      continue;
    }
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    platform::TService module;
    module.Name = "purgewayservice";
    platform::TServiceInstallOptions options;
    options.unitFolder = units + "/";
    options.programPath = c.path;
    options.systemdRunning = [] { return true; };
    options.reloadDaemon = [this](std::string&) { return ++reloads, true; };
    EXPECT_NE(platform::InstallServiceUnit(module, options).find(c.reason), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(units));
    EXPECT_EQ(reloads, 0);
  }
  // Through the command line: a clear message and exit status 1.
  chmod(dir.c_str(), 0777);
  TResult r = RunWith({"-install"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("systemd would run this program as root"), std::string::npos) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(units));
}

TEST_F(ServiceAppTest, InstallRefusesAProgramOwnedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the program away";
  ASSERT_EQ(chown(program.c_str(), 65534, 65534), 0);
  EXPECT_NE(platform::UntrustedProgramReason(program).find("is owned by another user (uid 65534)"),
            std::string::npos);
  EXPECT_EQ(RunWith({"-install"}).status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(units));
}

// Runs `command`, returning its exit status and what it printed.
int RunTool(const std::string& command, const std::string& outFile, std::string& output) {
  int status = std::system((command + " >'" + outFile + "' 2>&1").c_str());
  output = testsupport::ReadFileBytes(outFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The written unit keeps the service runnable (Type=simple, restart on
// failure, time for a tick to end, manual start, home and /tmp reachable)
// and, where systemd's own tools are installed, passes their checks.
TEST_F(ServiceAppTest, WrittenUnitIsHardenedAndPassesSystemdAnalyze) {
  ASSERT_EQ(RunWith({"-install", "-silent"}).status, 0);
  const std::string unit = testsupport::ReadFileBytes(Unit());
  for (const char* line : {"Type=simple\n", "User=root\n", "Restart=on-failure\n",
                           "TimeoutStopSec=5min\n", "ExecReload=/bin/kill -HUP $MAINPID\n",
                           "NoNewPrivileges=yes\n", "RestrictAddressFamilies=AF_UNIX\n"})
    EXPECT_NE(unit.find(line), std::string::npos) << line;
  for (const char* absent : {"[Install]", "ProtectHome", "PrivateTmp", "ProtectSystem=strict"})
    EXPECT_EQ(unit.find(absent), std::string::npos) << absent;

  if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "systemd-analyze is not installed";
  std::string output;
  const std::string quoted = "'" + Unit() + "'";
  EXPECT_EQ(RunTool("systemd-analyze verify " + quoted, temp.file("verify.txt"), output), 0)
      << output;
  EXPECT_EQ(output, "");
  ASSERT_EQ(RunTool("systemd-analyze security --offline=true " + quoted, temp.file("security.txt"),
                    output),
            0)
      << output;
  const std::string marker = "Overall exposure level for purgewayservice.service: ";
  size_t at = output.find(marker);
  ASSERT_NE(at, std::string::npos) << output;
  double exposure = std::strtod(output.c_str() + at + marker.size(), nullptr);
  EXPECT_GT(exposure, 0.0);
  EXPECT_LE(exposure, 2.5) << output;
}

TEST(ServiceRun, StopRequestEndsTheLoopAndRunsTheDestroyHandler) {
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  std::vector<std::string> events;
  int status;
  {
    platform::TServiceApplication app(1, argv);
    auto module = std::make_unique<platform::TService>();
    module->OnStart = [&](platform::TService&, bool&) {
      events.push_back("start");
      // The stop comes while the main loop delivers a message.
      platform::TMessageLoop::Main().Post([&] {
        events.push_back("tick");
        app.Terminate();
      });
    };
    module->OnDestroy = [&](platform::TService&) { events.push_back("destroy"); };
    app.AddService(std::move(module));
    status = app.Run();
    events.push_back("returned");
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "tick", "returned", "destroy"}));
}

// A stop signal that comes while the start handler runs is honoured: no
// tick runs afterwards, the destroy handler still does.
TEST(ServiceRun, StopSignalDuringStartEndsTheServiceBeforeAnyTick) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    char program[] = "Purgewaysvr";
    char* argv[] = {program};
    std::vector<std::string> events;
    int status;
    {
      platform::TServiceApplication app(1, argv);
      // In a terminal, whose hang-up SIGHUP reports.
      app.HasControllingTerminal = [] { return true; };
      auto module = std::make_unique<platform::TService>();
      module->OnStart = [&](platform::TService&, bool&) {
        events.push_back("start");
        kill(getpid(), sig);
        platform::TMessageLoop::Main().Post([&] { events.push_back("tick"); });
      };
      module->OnDestroy = [&](platform::TService&) { events.push_back("destroy"); };
      app.AddService(std::move(module));
      status = app.Run();
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "destroy"}));
    // The message the stopped service never ran must not reach the next row.
    platform::TMessageLoop::Main().ClearQuit();
    platform::TMessageLoop::Main().Post([] { platform::TMessageLoop::Main().Quit(); });
    platform::TMessageLoop::Main().Run();
  }
}

// Serves one module without a controlling terminal, as under systemd;
// `prepare` gives it its handlers. The exit status, once the application
// and its module are freed.
int ServeWithoutTerminal(
    const std::function<void(platform::TServiceApplication&, platform::TService&)>& prepare) {
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  platform::TServiceApplication app(1, argv);
  app.HasControllingTerminal = [] { return false; };
  auto module = std::make_unique<platform::TService>();
  prepare(app, *module);
  app.AddService(std::move(module));
  return app.Run();
}

// Without a controlling terminal (as under systemd) SIGHUP is no stop but a
// request to read the settings again: the modules' OnReload runs in the
// main thread once the start is done (one that came during the start
// included), each time, and the service goes on until it is stopped.
TEST(ServiceRun, HangUpWithoutATerminalReloadsAndTheServiceGoesOn) {
  std::vector<std::string> events;
  const std::thread::id main = std::this_thread::get_id();
  const int status =
      ServeWithoutTerminal([&](platform::TServiceApplication& app, platform::TService& module) {
        module.OnStart = [&](platform::TService&, bool&) {
          events.push_back("start");
          kill(getpid(), SIGHUP);
        };
        module.OnReload = [&](platform::TService&) {
          EXPECT_EQ(std::this_thread::get_id(), main);
          events.push_back("reload");
          if (events.size() < 3)
            kill(getpid(), SIGHUP);
          else
            app.Terminate();
        };
        module.OnDestroy = [&](platform::TService&) { events.push_back("destroy"); };
      });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "reload", "reload", "destroy"}));
}

// Hang-ups that come while a long tick runs ask for one reload after it,
// not one each: every reload reads the same settings.
TEST(ServiceRun, HangUpsDuringALongTickMakeOneReloadAfterIt) {
  std::vector<std::string> events;
  const int status = ServeWithoutTerminal([&](platform::TServiceApplication& app,
                                              platform::TService& module) {
    module.OnStart = [&](platform::TService&, bool&) {
      platform::TMessageLoop::Main().Post([&] {
        events.push_back("tick");
        for (int i = 0; i < 3; ++i) {
          kill(getpid(), SIGHUP);
          // Taken by the service thread before the next is sent, so none
          // merges with another in the kernel.
          sigset_t pending;
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          do {
            std::this_thread::yield();
            sigpending(&pending);
          } while (sigismember(&pending, SIGHUP) && std::chrono::steady_clock::now() < deadline);
        }
        // Each hang-up was taken, and so handled, only after the one before
        // it: what the first two asked for is posted before this.
        platform::TMessageLoop::Main().Post([&] { app.Terminate(); });
      });
    };
    module.OnReload = [&](platform::TService&) { events.push_back("reload"); };
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"tick", "reload"}));
}

// A start handler that hangs (a blocking file, a dead mount) cannot hold a
// stop: the program ends at once with status 1 and says why.
TEST(ServiceRun, StopSignalDuringAHungStartEndsTheProgram) {
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<std::string> entries;
  platform::SetEventLogSink(
      [&](platform::TEventType, const std::string& message) { entries.push_back(message); });
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  std::vector<int> exits;
  int status;
  {
    platform::TServiceApplication app(1, argv);
    app.StartStopWaitMs = 0;
    app.ExitNow = [&](int code) {
      exits.push_back(code);
      (void)!write(gate[1], "x", 1);  // the test's stand-in for the process ending
    };
    auto module = std::make_unique<platform::TService>();
    module->OnStart = [&](platform::TService&, bool&) {
      kill(getpid(), SIGTERM);
      char c;
      (void)!read(gate[0], &c, 1);  // hangs until ExitNow
    };
    app.AddService(std::move(module));
    status = app.Run();
  }
  platform::SetEventLogSink(nullptr);
  close(gate[0]);
  close(gate[1]);
  EXPECT_EQ(exits, std::vector<int>{1});
  EXPECT_EQ(status, 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].find("Stop requested during start-up"), std::string::npos) << entries[0];
}

// A settings file refused while the service runs fails every tick the same
// way: the journal gets it once, not every 30 seconds.
TEST(ServiceRun, TickFailureThatRepeatsUnchangedIsReportedOnce) {
  testsupport::TempDir temp;
  std::vector<std::string> entries;
  platform::SetEventLogSink(
      [&](platform::TEventType, const std::string& message) { entries.push_back(message); });
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  // Each message stands for one tick: "" succeeds, any other text fails with it.
  const std::vector<std::string> ticks = {"refused", "refused", "refused", "",
                                          "refused", "other",   "refused"};
  {
    TStderrCapture capture(temp.file("stderr"));
    platform::TServiceApplication app(1, argv);
    auto module = std::make_unique<platform::TService>();
    module->OnStart = [&](platform::TService&, bool&) {
      for (const std::string& failure : ticks)
        platform::TMessageLoop::Main().Post([failure] {
          if (!failure.empty()) throw platform::EInOutError(failure);
        });
      platform::TMessageLoop::Main().Post([&] { app.Terminate(); });
    };
    app.AddService(std::move(module));
    EXPECT_EQ(app.Run(), 0);
  }
  platform::SetEventLogSink(nullptr);
  EXPECT_EQ(entries, (std::vector<std::string>{"refused", "refused", "other", "refused"}));
}

TEST(ServiceRun, FailedStartGoesToTheEventLogAndStderrAndExitsWithOne) {
  testsupport::TempDir temp;
  std::vector<std::string> entries;
  platform::SetEventLogSink([&](platform::TEventType type, const std::string& message) {
    EXPECT_EQ(type, platform::TEventType::Error);
    entries.push_back(message);
  });
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  int status;
  std::string text;
  {
    TStderrCapture capture(temp.file("stderr"));
    platform::TServiceApplication app(1, argv);
    auto module = std::make_unique<platform::TService>();
    module->OnStart = [](platform::TService&, bool&) {
      throw platform::EFOpenError("Cannot open file \"x\". Permission denied");
    };
    app.AddService(std::move(module));
    status = app.Run();
    text = capture.Text();
  }
  platform::SetEventLogSink(nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(entries, std::vector<std::string>{
                         "Service failed on start: Cannot open file \"x\". Permission denied"});
  EXPECT_EQ(text, platform::ProgramFileName() +
                      ": Service failed on start: Cannot open file \"x\". Permission denied\n");
}

}  // namespace
}  // namespace servicetest
