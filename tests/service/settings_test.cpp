// Loading the settings, the log routine and the trust check on the settings
// file and folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "platform/dates/date_time_format.h"
#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "tests/service/service_fixture.h"
#include "tests/support/stderr_capture.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ServiceFixture {};

TEST_F(SettingsTest, KeysAndSectionsAreFoundWithoutRegardToCase) {
  WriteSettings("[Schedule]\nTIME=10:30\nTime=11:45\n\n[LOGGING]\nDIR=" + temp.file("mylogs") +
                "\nFULLLOGGING=1\n\n[directories]\n/a=1\n");
  Tpurgewayservice& svc = Start();
  EXPECT_EQ(svc.logdirectory, temp.file("mylogs"));
  EXPECT_TRUE(fs::is_directory(temp.file("mylogs")));
  EXPECT_TRUE(svc.fulllogging);
  EXPECT_EQ(svc.schedulelist->Values("time"), "10:30");  // the first of two lines
  EXPECT_EQ(svc.directorylist->Count(), 1);
}

TEST_F(SettingsTest, LoggingSwitchesAndDefaults) {
  struct {
    const char* logging;  // [Logging] lines
    bool logged;
    const char* logdir;  // relative to the settings folder
  } cases[] = {
      {"", true, "logs"},
      {"loggingon=1\ndir=\n", true, "logs"},
      {"loggingon=0\n", false, "logs"},
      {"loggingon=yes\n", false, "logs"},
      {"loggingon=\n", false, "logs"},
      {"loggingon=1\ndir={folder}elsewhere\n", true, "elsewhere"},
      {"loggingon=1\ndir={folder}slashed/\n", true, "slashed/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logging);
    log.clear();
    std::string lines = c.logging;
    if (size_t at = lines.find("{folder}"); at != std::string::npos)
      lines.replace(at, 8, settingsFolder);
    WriteSettings("[Logging]\n" + lines);
    Tpurgewayservice& svc = Start();
    EXPECT_EQ(svc.logdirectory, settingsFolder + c.logdir);
    EXPECT_EQ(!log.empty(), c.logged);
    if (c.logged) {
      // The start line went into today's log file in that folder.
      std::string file = svc.logdirectory + "/purgeway_" +
                         platform::FormatDateTime("yyyy.mm.dd", Now()) + ".nxlog";
      EXPECT_NE(
          testsupport::ReadFileBytes(file).find("|info.purgewayservice|Purgeway Service Started|"),
          std::string::npos)
          << file;
    }
    fs::remove_all(settingsFolder);
  }
}

TEST_F(SettingsTest, WriteLogRoutesByExactType) {
  struct {
    const char* type;
    bool logged;
    nxLogging::TNxLoggerLevel level;
    const char* module;
  } cases[] = {
      {"info", true, nxLogging::NXLL_INFO, "Proc"}, {"error", true, nxLogging::NXLL_ERROR, ""},
      {"warn", true, nxLogging::NXLL_WARN, ""},     {"Info", false, nxLogging::NXLL_INFO, ""},
      {"ERROR", false, nxLogging::NXLL_INFO, ""},   {"debug", false, nxLogging::NXLL_INFO, ""},
  };
  Tpurgewayservice& svc = Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    log.clear();
    svc.writelog("Proc", c.type, "text");
    ASSERT_EQ(log.size(), c.logged ? 1u : 0u);
    if (!c.logged) continue;
    EXPECT_EQ(log[0].level, c.level);
    EXPECT_EQ(log[0].module, c.module);
    EXPECT_EQ(log[0].message, "text");
  }
}

// A name that nothing reads (a typo such as "Daly=1", a misspelt section)
// is warned of once per process, in the log and on stderr, at start or at
// the tick that first finds it; names match without regard to case, and the
// lines of [Directories] and [Fileextensions] are data, never names.
TEST_F(SettingsTest, UnknownNamesAreWarnedOncePerNameAndProcess) {
  const struct {
    const char* name;
    const char* schedule;  // lines added to [SCHEDULE]
    const char* logging;   // lines added to [logging]
    const char* sections;  // sections added at the end
    std::vector<std::string> warned;
  } steps[] = {
      {"at start: keys, a bare line and a section, in file order",
       "Daly=1\nBareLine\n",
       "Level=debug\n",
       "[Shedule]\nDaily=1\n",
       {"[SCHEDULE] Daly", "[SCHEDULE] BareLine", "[logging] Level", "[Shedule]"}},
      {"the same names again: nothing",
       "Daly=1\nBareLine\n",
       "Level=debug\n",
       "[Shedule]\nDaily=1\n",
       {}},
      {"the same names in other letter cases: nothing",
       "DALY=0\nbareline\n",
       "LEVEL=1\n",
       "[SHEDULE]\n",
       {}},
      {"all gone: nothing", "", "", "", {}},
      {"back, and new names at a tick: the new ones",
       "daly=1\nWeekly=1\n",
       "",
       "[Loging]\ndir=/x\n",
       {"[SCHEDULE] Weekly", "[Loging]"}},
  };
  const auto settings = [this](const char* schedule, const char* logging, const char* sections) {
    // Every known name, in odd letter cases; data lines that look like names.
    return "[SCHEDULE]\nHOURLY=0\ndaily=0\nMonthly=0\nskipDaysOld=0\nDate=01.01.2024\n"
           "Time=10:30\nInitial=0\nDAYSOLD=7\n" +
           std::string(schedule) + "\n[logging]\nDIR=\nLoggingOn=1\nfullLogging=0\n" + logging +
           "\n[Directories]\n" + data + "/Daly=1\n\n[FILEEXTENSIONS]\n1=log\nlevel=x\n\n" +
           sections;
  };
  testsupport::TStderrCapture capture(temp.file("stderr"));
  size_t errFrom = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(steps[i].name);
    WriteSettings(settings(steps[i].schedule, steps[i].logging, steps[i].sections));
    const size_t logFrom = log.size();
    if (i == 0)
      Start();
    else
      service->timerfire(service->purgewayrun);
    std::vector<std::string> logged, said;
    for (size_t l = logFrom; l < log.size(); ++l)
      if (log[l].level == nxLogging::NXLL_WARN) logged.push_back(log[l].message);
    const std::string err = capture.Peek();
    for (size_t at = err.find("Unknown setting", errFrom); at != std::string::npos;
         at = err.find("Unknown setting", at + 1))
      said.push_back(err.substr(at, err.find('\n', at) - at));
    errFrom = err.size();
    std::vector<std::string> expected;
    for (const std::string& name : steps[i].warned)
      expected.push_back("Unknown setting ignored: " + name);
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(said, expected);
  }
}

// A misspelt key in [schedule] and the line a setting that does nothing
// gets, both on the real module at start and the first tick.
TEST_F(SettingsTest, AMisspeltScheduleKeyIsNamedAndTheMissingRunKindSaid) {
  WriteSettings("[schedule]\nDaly=1\nDate=01.01.2024\nTime=10:30\n\n[Directories]\n" + data +
                "=0\n\n[Fileextensions]\n1=log\n");
  testsupport::TStderrCapture capture(temp.file("stderr"));
  Tpurgewayservice& svc = Start();
  At(2024, 3, 5, 10, 30, 0);  // the scheduled minute: nothing runs
  svc.timerfire(svc.purgewayrun);
  std::vector<std::string> lines;
  for (const TCaptured& c : log)
    if (c.level != nxLogging::NXLL_INFO) lines.push_back(c.message);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Unknown setting ignored: [schedule] Daly",
                                      "No run kind set: one of Hourly, Daily, Monthly must be 1"}));
  EXPECT_EQ(Messages("Runtoday"), std::vector<std::string>{});
  const std::string err = capture.Text();
  EXPECT_NE(err.find(": Unknown setting ignored: [schedule] Daly\n"), std::string::npos) << err;
  EXPECT_NE(err.find(": No run kind set: one of Hourly, Daily, Monthly must be 1\n"),
            std::string::npos)
      << err;
}

TEST_F(SettingsTest, LoggingOffAtStartStaysWithoutAFileWhenSwitchedOnLater) {
  WriteSettings("[Logging]\nloggingon=0\n");
  Tpurgewayservice& svc = Start();
  WriteSettings("[Logging]\nloggingon=1\n");
  svc.timerfire(svc.purgewayrun);
  EXPECT_FALSE(log.empty());                           // handed to the logger again...
  EXPECT_TRUE(fs::is_empty(settingsFolder + "logs"));  // ...which has no file to write
}

TEST_F(SettingsTest, UntrustedSettingsAreRefusedAsUnopenable) {
  struct {
    const char* title;
    std::function<void(const std::string& folder, const std::string& file)> spoil;
  } cases[] = {
      {"file writable by group", [](auto&, auto& file) { chmod(file.c_str(), 0664); }},
      {"file writable by others", [](auto&, auto& file) { chmod(file.c_str(), 0646); }},
      {"folder writable by others", [](auto& folder, auto&) { chmod(folder.c_str(), 0757); }},
      {"file owned by another user",
       [](auto&, auto& file) { ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0); }},
  };
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    WriteSettings(
        "[Directories]\n/a=1\n\n[Fileextensions]\n1=log\n\n[Logging]\nfulllogging=1\ndir=" +
        temp.file("kept") + "\n");
    std::string file = settingsFolder + "settings.ini";
    Tpurgewayservice& svc = Start();
    ASSERT_EQ(svc.directorylist->Count(), 1);
    c.spoil(settingsFolder, file);
    try {
      svc.timerfire(svc.purgewayrun);
      ADD_FAILURE() << "loaded";
    } catch (const platform::EFOpenError& e) {
      EXPECT_EQ(e.Message().rfind("Cannot open file \"" + file + "\". ", 0), 0u) << e.Message();
    }
    // The lists are emptied; the logging values of the last load stay.
    EXPECT_EQ(svc.directorylist->Count(), 0);
    EXPECT_EQ(svc.extensionlist->Count(), 0);
    EXPECT_EQ(svc.logdirectory, temp.file("kept"));
    EXPECT_EQ(svc.loggingon, "1");
    EXPECT_TRUE(svc.fulllogging);
    EXPECT_TRUE(svc.purgewayrun.Enabled());
    // The start refuses the same way (once the running module, which holds
    // the folder's one-instance lock, is gone).
    service.reset();
    auto fresh = std::make_unique<Tpurgewayservice>(settingsFolder);
    bool started = true;
    EXPECT_THROW(fresh->Onstart(*fresh, started), platform::EFOpenError);
    EXPECT_FALSE(fresh->purgewayrun.Enabled());
    chmod(settingsFolder.c_str(), 0755);
    fs::remove_all(settingsFolder);
  }
}

// Every folder on the way to the settings file is checked on the
// descriptor that is then read; links on the way are followed only where
// nobody but root (or the service's user) can have placed them.
TEST_F(SettingsTest, PathToTheSettingsFileIsCheckedFolderByFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string root = temp.path();
  const auto mkdirs = [](const std::string& dir, mode_t mode) {
    fs::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0) << dir;
  };
  struct {
    const char* title;
    std::function<std::string()> setUp;  // gives the settings folder
    const char* reason;                  // "" when the file is read
  } cases[] = {
      {"plain folders", [&] { return root + "/plain/Purgeway/"; }, ""},
      {"folder above owned by another user",
       [&] {
         mkdirs(root + "/u", 0755);
         EXPECT_EQ(chown((root + "/u").c_str(), 65534, 65534), 0);
         return root + "/u/Purgeway/";
       },
       "\"{root}/u\" is owned by another user (uid 65534)"},
      {"folder above writable by others",
       [&] {
         mkdirs(root + "/w", 0777);
         return root + "/w/Purgeway/";
       },
       "\"{root}/w\" is writable by group or others"},
      {"sticky folder above, as /tmp",
       [&] {
         mkdirs(root + "/s", 01777);
         return root + "/s/Purgeway/";
       },
       ""},
      {"sticky settings folder writable by others",
       [&] {
         mkdirs(root + "/t/Purgeway", 01777);
         return root + "/t/Purgeway/";
       },
       "\"{root}/t/Purgeway\" is writable by group or others"},
      {"link above placed where only root writes",
       [&] {
         mkdirs(root + "/safe", 0755);
         fs::create_directory_symlink(root + "/real", root + "/safe/cfg");
         return root + "/safe/cfg/Purgeway/";
       },
       ""},
      {"link above in a folder others can write",
       [&] {
         mkdirs(root + "/open", 01777);
         fs::create_directory_symlink(root + "/real", root + "/open/cfg");
         return root + "/open/cfg/Purgeway/";
       },
       "\"{root}/open/cfg\" is a link that another user can have placed"},
      {"link above owned by another user",
       [&] {
         mkdirs(root + "/safe2", 0755);
         fs::create_directory_symlink(root + "/real", root + "/safe2/cfg");
         EXPECT_EQ(lchown((root + "/safe2/cfg").c_str(), 65534, 65534), 0);
         return root + "/safe2/cfg/Purgeway/";
       },
       "\"{root}/safe2/cfg\" is a link that another user can have placed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::create_directories(root + "/real");
    const std::string folder = c.setUp();
    fs::create_directories(folder);  // modes set above are kept
    testsupport::WriteFileBytes(folder + "settings.ini", "[Directories]\r\n/a=1\r\n");
    settingsFolder = folder;
    std::string reason = c.reason;
    if (size_t at = reason.find("{root}"); at != std::string::npos) reason.replace(at, 6, root);
    try {
      Tpurgewayservice& svc = Start();
      EXPECT_EQ(reason, "") << "read";
      EXPECT_EQ(svc.directorylist->Count(), 1);
    } catch (const platform::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + folder + "settings.ini\". " + reason);
    }
    service.reset();
  }
}

// The file itself is opened without following a link and must be a regular
// file: a FIFO would otherwise stall the start for good.
TEST_F(SettingsTest, SettingsFileMustBeARegularFileOfItsOwn) {
  const std::string file = settingsFolder + "settings.ini";
  struct {
    const char* title;
    std::function<bool()> plant;  // false: not possible here
    const char* reason;
  } cases[] = {
      {"a link", [&] { return symlink(temp.file("elsewhere.ini").c_str(), file.c_str()) == 0; },
       "\"{file}\" is a link"},
      {"a FIFO", [&] { return mkfifo(file.c_str(), 0644) == 0; }, "Not a regular file"},
      {"a device", [&] { return mknod(file.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; },
       "Not a regular file"},
      {"a folder", [&] { return mkdir(file.c_str(), 0755) == 0; }, "Is a directory"},
  };
  testsupport::WriteFileBytes(temp.file("elsewhere.ini"), "[Directories]\r\n/a=1\r\n");
  // A start that waits on the FIFO ends the test instead of hanging it.
  alarm(30);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::create_directories(settingsFolder);
    chmod(settingsFolder.c_str(), 0755);
    if (!c.plant()) {
      std::cout << "skipped: cannot make " << c.title << " here\n";
      continue;
    }
    // A writer on the FIFO, so that a blocking open would succeed and wait.
    const int writer = open(file.c_str(), O_RDWR | O_NONBLOCK);
    std::string reason = c.reason;
    if (size_t at = reason.find("{file}"); at != std::string::npos) reason.replace(at, 6, file);
    try {
      Start();
      ADD_FAILURE() << "started";
    } catch (const platform::EFOpenError& e) {
      EXPECT_EQ(e.Message(), "Cannot open file \"" + file + "\". " + reason);
    }
    if (writer >= 0) close(writer);
    service.reset();
    fs::remove_all(settingsFolder);
  }
  alarm(0);
}

// A log folder under a folder of another user, who swapped a folder on the
// way for a link to a folder only root may write: the service neither
// creates folders nor writes log files there, and says so once.
TEST_F(SettingsTest, LogFolderThroughAnotherUsersFolderIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  const std::string user = temp.file("user");
  const std::string rootOnly = temp.file("root-only");
  ASSERT_EQ(mkdir(rootOnly.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(user.c_str(), 0755), 0);
  fs::create_directory_symlink(rootOnly, user + "/logs");
  ASSERT_EQ(lchown((user + "/logs").c_str(), 1000, 1000), 0);
  ASSERT_EQ(chown(user.c_str(), 1000, 1000), 0);
  std::vector<std::string> events;
  platform::SetEventLogSink(
      [&events](platform::TEventType, const std::string& aMessage) { events.push_back(aMessage); });
  WriteSettings("[Logging]\nloggingon=1\ndir=" + user + "/logs/service\n");
  Start();
  service->writelog("m", "info", "a second line");
  platform::SetEventLogSink(nullptr);
  EXPECT_TRUE(fs::is_empty(rootOnly));
  EXPECT_EQ(events, std::vector<std::string>{"Log folder refused: " + user + "/logs/service (" +
                                             user + " is owned by uid 1000)"});
}

TEST_F(SettingsTest, NewSettingsFolderIsCreatedNotWritableByOthers) {
  mode_t old = umask(0);
  Start();
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(settingsFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(SettingsTest, StartDoesNotDependOnTheDateFormat) {
  platform::FormatSettings().ShortDateFormat = "yyyy/MM/dd";
  platform::FormatSettings().DateSeparator = "/";
  for (int day = 1; day <= 31; ++day) {
    SCOPED_TRACE(day);
    At(2024, 1, day, 13, 14, 15);
    Tpurgewayservice& svc = Start();
    EXPECT_EQ(svc.lastrundate, platform::DateOf(Now() - 1000.0));
  }
}

}  // namespace
}  // namespace servicetest
