// What a tick's error lines repeat, tick after tick on the fake clock: on
// stderr (the terminal, the journal) an unchanged error comes once, while
// the daily log file keeps every tick's lines; an unreadable start date or
// time is said once per value, and a missing settings file once while it is
// missing, in the log file too.
#include <algorithm>

#include "platform/service/event_log.h"
#include "tests/service/service_fixture.h"
#include "tests/support/log_wait.h"
#include "tests/support/stderr_capture.h"

namespace servicetest {
namespace {

struct TReportTick {
  const char* settings;  // the whole settings file ({data}: a folder to clean); null: none
  const char* err;       // the tick's stderr lines without the program name, "; "-joined
  const char* logged;    // the tick's error lines handed to the log, "; "-joined
};

struct TReportCase {
  const char* name;
  std::vector<TReportTick> ticks;
};

// Complete settings around a schedule section; nothing is due at 09:00.
const char* kNoDirectories = "[schedule]\nDaily=1\nDate=01.01.2024\nTime=10:30\n";
const char* kComplete =
    "[schedule]\nDaily=1\nDate=01.01.2024\nTime=10:30\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kOnlyTimeMissing =
    "[schedule]\nDaily=1\nDate=01.01.2024\nTime=\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kDateAndTimeMissing =
    "[schedule]\nDaily=1\n\n[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kBritishDate =
    "[schedule]\nDaily=1\nDate=14/12/2026\nTime=10:30\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kOtherBritishDate =
    "[schedule]\nDaily=1\nDate=15/12/2026\nTime=10:30\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kReadableDate =
    "[schedule]\nDaily=1\nDate=15.12.2026\nTime=10:30\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kBritishDateNoDirectories =
    "[schedule]\nDaily=1\nDate=15/12/2026\nTime=10:30\n\n[Fileextensions]\n1=log\n";
const char* kDashedTime =
    "[schedule]\nDaily=1\nDate=01.01.2024\nTime=10-30\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";

const char* kNoRunKind =
    "[schedule]\nDaily=0\nDate=01.01.2024\nTime=10:30\n\n"
    "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n";
const char* kNoRunKindNoDirectories =
    "[schedule]\nDaily=0\nDate=01.01.2024\nTime=10:30\n\n[Fileextensions]\n1=log\n";

const char* kNotFound = "Settings file not found: {file}";
const char* kNoRunKindLine = "No run kind set: one of Hourly, Daily, Monthly must be 1";
const char* kNoDirectoriesAndRunKind =
    "Directories not set; No run kind set: one of Hourly, Daily, Monthly must be 1";
const char* kBritish14 =
    "Start date cannot be read: \"14/12/2026\" (this service reads dates as dd.MM.yyyy)";
const char* kBritish15 =
    "Start date cannot be read: \"15/12/2026\" (this service reads dates as dd.MM.yyyy)";
const char* kDashedTimeLine =
    "Start time cannot be read: \"10-30\" (this service reads times as hh:nn)";

class TickReportsTest : public ServiceFixture {
 protected:
  // The error lines handed to the logger from `from` on.
  std::string LoggedErrors(size_t from) const {
    std::string out;
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].level == nxLogging::NXLL_ERROR) out += (out.empty() ? "" : "; ") + log[i].message;
    return out;
  }
  // Stderr lines as "; "-joined messages, the program name taken off.
  static std::string Messages(const std::string& text) {
    const std::string prefix = platform::ProgramFileName() + ": ";
    std::string out;
    for (size_t from = 0, to; from < text.size(); from = to + 1) {
      to = text.find('\n', from);
      std::string line = text.substr(from, to - from);
      if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
      out += (out.empty() ? "" : "; ") + line;
    }
    return out;
  }
};

TEST_F(TickReportsTest, RepeatedErrorsReachStderrOnceAndUnreadableStartValuesOncePerValue) {
  const TReportCase cases[] = {
      {"no settings file: named once, on stderr and in the log, again after a tick with one",
       {{nullptr, "", ""},  // the start named it
        {nullptr, "", ""},
        {kComplete, "", ""},
        {nullptr, kNotFound, kNotFound},
        {nullptr, "", ""},
        {nullptr, "", ""}}},
      {"a changed error goes out at once, the unchanged ones do not",
       {{kNoDirectories, "Directories not set; File extensions not set",
         "Directories not set; File extensions not set"},
        {kDateAndTimeMissing, "Date or Time not set", "Date or Time not set"},
        {kOnlyTimeMissing, "Run Time not set", "Run Time not set"},
        {kOnlyTimeMissing, "", "Run Time not set"}}},
      {"no run kind: as missing settings; the other errors come and go around it",
       {{kNoRunKind, kNoRunKindLine, kNoRunKindLine},
        {kNoRunKind, "", kNoRunKindLine},
        {kNoRunKindNoDirectories, "Directories not set", kNoDirectoriesAndRunKind},
        {kComplete, "", ""},
        {kNoRunKind, kNoRunKindLine, kNoRunKindLine}}},
      {"an unreadable date: once per value, again after it was readable",
       {{kBritishDate, kBritish14, kBritish14},
        {kBritishDate, "", ""},
        {kOtherBritishDate, kBritish15, kBritish15},
        {kOtherBritishDate, "", ""},
        {kReadableDate, "", ""},
        {kOtherBritishDate, kBritish15, kBritish15}}},
      {"an unreadable date is not said again after a tick that never read it",
       {{kOtherBritishDate, kBritish15, kBritish15},
        {kBritishDateNoDirectories, "Directories not set", "Directories not set"},
        {kOtherBritishDate, "", ""}}},
      {"an unreadable time: once; a missing one keeps its old error",
       {{kDashedTime, kDashedTimeLine, kDashedTimeLine},
        {kDashedTime, "", ""},
        {kOnlyTimeMissing, "Run Time not set", "Run Time not set"},
        {kOnlyTimeMissing, "", "Run Time not set"},
        {kDashedTime, kDashedTimeLine, kDashedTimeLine}}},
  };
  for (const TReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    std::filesystem::remove(settingsFolder + "settings.ini");
    At(2024, 3, 5, 9, 0, 0);
    testsupport::TStderrCapture capture(temp.file("stderr"));
    Tpurgewayservice& svc = Start();
    for (size_t i = 0; i < c.ticks.size(); ++i) {
      const TReportTick& t = c.ticks[i];
      SCOPED_TRACE("tick " + std::to_string(i + 1));
      if (t.settings)
        WriteSettings(ReplaceAll(t.settings, "{data}", data));
      else
        std::filesystem::remove(settingsFolder + "settings.ini");
      At(2024, 3, 5, 9, static_cast<int>(i) + 1, 0);
      const size_t logFrom = log.size();
      const size_t errFrom = capture.Peek().size();
      svc.timerfire(svc.purgewayrun);
      const std::string file = settingsFolder + "settings.ini";
      EXPECT_EQ(Messages(capture.Peek().substr(errFrom)), ReplaceAll(t.err, "{file}", file));
      EXPECT_EQ(LoggedErrors(logFrom), ReplaceAll(t.logged, "{file}", file));
    }
  }
}

// The errors of a cleanup run come from the run alone: the ticks between
// two runs of an hourly schedule do not look at the folders, so they do not
// clear an error that the next run finds unchanged. A folder that stays
// unsafe, missing or not a folder reaches stderr once, not every hour.
TEST_F(TickReportsTest, ARunsUnchangedErrorReachesStderrOnceAcrossTheTicksBetweenRuns) {
  testsupport::WriteFileBytes(data + "/file.log", "");
  const struct {
    std::string directory, line;
  } kinds[] = {
      {"relative", "Unsafe directory path: relative (not an absolute path)"},
      {data + "/gone", "Directory not found: " + data + "/gone"},
      {data + "/file.log", "Not a directory: " + data + "/file.log"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.line);
    const std::string bad =
        "[schedule]\nHourly=1\nDate=01.01.2024\nTime=10:30\ndaysold=10\n\n"
        "[Directories]\n" +
        kind.directory + "=0\n\n[Fileextensions]\n1=log\n";
    const std::string good = ReplaceAll(bad, kind.directory, data);
    const std::string& line = kind.line;
    const struct {
      int hour, minute;
      const std::string* settings;
      std::string err, logged;
    } ticks[] = {
        {10, 30, &bad, line, line},                           // a run
        {10, 31, &bad, "", ""},                               // no run: nothing looked at
        {11, 30, &bad, "", line},                             // the next run: unchanged
        {11, 31, &bad, "", ""},     {12, 30, &good, "", ""},  // a run without it clears it
        {13, 30, &bad, line, line},
    };
    At(2024, 3, 5, 9, 0, 0);
    testsupport::TStderrCapture capture(temp.file("stderr"));
    Tpurgewayservice& svc = Start();
    for (const auto& t : ticks) {
      SCOPED_TRACE(std::to_string(t.hour) + ":" + std::to_string(t.minute));
      WriteSettings(*t.settings);
      At(2024, 3, 5, t.hour, t.minute, 0);
      const size_t logFrom = log.size();
      const size_t errFrom = capture.Peek().size();
      svc.timerfire(svc.purgewayrun);
      EXPECT_EQ(Messages(capture.Peek().substr(errFrom)), t.err);
      EXPECT_EQ(LoggedErrors(logFrom), t.logged);
    }
  }
}

// The log file itself, not only what the logger was handed, keeps the
// repeated lines that stderr leaves out.
TEST_F(TickReportsTest, TheDailyLogFileKeepsEveryRepeatedLine) {
  WriteSettings(kNoDirectories);
  testsupport::TStderrCapture capture(temp.file("stderr"));
  Tpurgewayservice& svc = Start();
  for (int tick = 1; tick <= 3; ++tick) {
    At(2024, 3, 5, 9, tick, 0);
    svc.timerfire(svc.purgewayrun);
  }
  const std::string err = capture.Text();
  const std::string logs = testsupport::AllLogs(settingsFolder + "logs");
  auto count = [](const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count(logs, "|error|Directories not set|"), 3u) << logs;
  EXPECT_EQ(count(err, ": Directories not set\n"), 1u) << err;
}

}  // namespace
}  // namespace servicetest
