// The schedule decision on its own: schedule values, the tick's time, the
// last run and the pending initial run in, error lines and runs due out.
#include <gtest/gtest.h>

#include <string>

#include "platform/dates/datetime.h"
#include "platform/dates/format_settings.h"
#include "platform/text/string_list.h"
#include "service/schedule_decision.h"

namespace {

// A calendar moment held as fields; Value encodes it with zero milliseconds, so equal fields give
// equal TDateTime values.
struct TMoment {
  int y, mo, d, h, mi, s;
  platform::TDateTime Value() const { return platform::EncodeDateTime(y, mo, d, h, mi, s, 0); }
};

// One row of the decision table: the raw schedule strings, the tick's moment, the last run and
// whether an initial run is pending, checked against the Describe text expected back.
struct TDecisionCase {
  const char* name;
  const char* time;
  const char* date;
  const char* switches;  // any of 'D' (daily), 'H' (hourly), 'M' (monthly)
  TMoment now;
  TMoment lastrun;
  bool initialrun;
  std::string expected;  // "error: <line>" and the runs, "; "-joined ("" for nothing)
};

// Expected error lines, word for word: an unreadable value is quoted and followed by the form the
// service reads, which under DayFirst is hh:nn for times and dd.MM.yyyy for dates.
const std::string kTime2599 =
    "Start time cannot be read: \"25:99\" (this service reads times as hh:nn)";
const std::string kNoRunKind = "No run kind set: one of Hourly, Daily, Monthly must be 1";
const std::string kSomeday =
    "Start date cannot be read: \"someday\" (this service reads dates as dd.MM.yyyy)";

// Directories and extensions present: the decision turns on the schedule.
TScheduleValues Complete(const TDecisionCase& c) {
  TScheduleValues v;
  v.time = c.time;
  v.date = c.date;
  const std::string on = c.switches;
  // Each switch is on when its letter appears anywhere in switches, so "DHM" turns all three on
  // and "" turns none on.
  v.daily = on.find('D') != std::string::npos;
  v.hourly = on.find('H') != std::string::npos;
  v.monthly = on.find('M') != std::string::npos;
  // hasSchedule is set as well, so the table never reaches the empty-schedule row that the
  // missing-lists test covers.
  v.hasSchedule = v.hasDirectories = v.hasExtensions = true;
  return v;
}

// Day-first settings that read the table's dates, such as "01.01.2024", and colon times such as
// "10:30".
platform::TFormatSettings DayFirst() {
  platform::TFormatSettings fs;
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.DateSeparator = ".";
  fs.TimeSeparator = ":";
  return fs;
}

const char* KindName(TRunKind kind) {
  switch (kind) {
    case TRunKind::Initial:
      return "initial";
    case TRunKind::Daily:
      return "daily";
    case TRunKind::Hourly:
      return "hourly";
    case TRunKind::Monthly:
      return "monthly";
  }
  // Reached only for a value outside the four named kinds.
  return "?";
}

// Builds the compared text in a fixed order: the errors entries, then the unreadable time, then
// the unreadable date, then the runs in the order DecideRuns returned them, joined by "; ". An
// expected string therefore lists the errors entries before the unreadable-value lines, and those
// before any run.
std::string Describe(const TScheduleDecision& d) {
  std::string out;
  auto add = [&out](const std::string& item) { out += (out.empty() ? "" : "; ") + item; };
  for (const std::string& e : d.errors) add("error: " + e);
  if (!d.unreadableTime.empty()) add("error: " + d.unreadableTime);
  if (!d.unreadableDate.empty()) add("error: " + d.unreadableDate);
  for (TRunKind k : d.runs) add(KindName(k));
  return out;
}

// The last run the service starts with: midnight 1000 days before 2024-03-05.
constexpr TMoment kStartLastRun = {2021, 6, 9, 0, 0, 0};

// Each row traces the guards through one tick. With kStartLastRun at hour 0 and an hourly
// schedule, a tick at 00:20:05 has the same hour number as the last run, so nothing runs. The
// start-date-today row ticks at 01:15:05 instead; the hour numbers differ, and the hourly run is
// due.
TEST(ScheduleDecision, RunsDueFollowTheScheduleValuesTheTimeAndTheLastRun) {
  // clang-format off
  const TDecisionCase cases[] = {
      {"daily at its minute, last run yesterday",
       "10:30", "01.01.2024", "D", {2024, 3, 5, 10, 30, 5}, {2024, 3, 4, 10, 30, 0}, false, "daily"},
      {"daily a minute early",
       "10:30", "01.01.2024", "D", {2024, 3, 5, 10, 29, 55}, {2024, 3, 4, 10, 30, 0}, false, ""},
      {"daily, second tick of the minute: blocked by this run",
       "10:30", "01.01.2024", "D", {2024, 3, 5, 10, 30, 35}, {2024, 3, 5, 10, 30, 0}, false, ""},
      {"daily guard compares the day number only: the 5th of last month",
       "10:30", "01.01.2024", "D", {2024, 3, 5, 10, 30, 5}, {2024, 2, 5, 10, 30, 0}, false, ""},
      {"monthly guard compares the month number only: March a year ago",
       "08:00", "01.01.2023", "M", {2024, 3, 1, 8, 0, 5}, {2023, 3, 1, 8, 0, 0}, false, ""},
      {"monthly on the 1st of the next month",
       "08:00", "01.01.2024", "M", {2024, 4, 1, 8, 0, 5}, {2024, 3, 20, 8, 0, 0}, false, "monthly"},
      {"hourly guard compares the hour number only: same hour another day",
       "10:20", "01.01.2024", "H", {2024, 3, 5, 1, 20, 5}, {2024, 3, 1, 1, 20, 0}, false, ""},
      {"hourly ignores the scheduled hour",
       "10:45", "01.01.2024", "H", {2024, 3, 5, 14, 45, 0}, {2024, 3, 5, 13, 45, 0}, false, "hourly"},
      {"hourly never in hour 0 while the start value stands",
       "10:20", "01.01.2024", "H", {2024, 3, 5, 0, 20, 5}, kStartLastRun, false, ""},
      {"all three switches can run in one tick",
       "10:30", "01.01.2024", "DHM", {2024, 3, 5, 10, 30, 5}, kStartLastRun, false, "daily; hourly; monthly"},
      {"daily and hourly on: the hourly run of the day blocks the daily one",
       "10:30", "01.01.2024", "DH", {2024, 3, 5, 10, 30, 5}, {2024, 3, 5, 9, 30, 0}, false, ""},
      {"before the start date nothing runs",
       "10:30", "06.03.2024", "D", {2024, 3, 5, 10, 30, 5}, kStartLastRun, false, ""},
      {"the start date today allows runs from 00:00",
       "00:15", "05.03.2024", "H", {2024, 3, 5, 1, 15, 5}, kStartLastRun, false, "hourly"},
      {"switches all off: nothing runs, and that is said",
       "10:30", "01.01.2024", "", {2024, 3, 5, 10, 30, 5}, kStartLastRun, false, "error: " + kNoRunKind},
      {"switches all off: said, and the pending initial run still happens",
       "10:30", "01.01.2024", "", {2024, 3, 5, 10, 30, 5}, kStartLastRun, true, "error: " + kNoRunKind + "; initial"},
      {"switches all off and the time unreadable: both said",
       "25:99", "01.01.2024", "", {2024, 3, 5, 10, 30, 5}, kStartLastRun, false, "error: " + kNoRunKind + "; error: " + kTime2599},
      {"unparsable time counts as 00:00, with its line",
       "25:99", "01.01.2024", "D", {2024, 3, 5, 0, 0, 10}, kStartLastRun, false, "error: " + kTime2599 + "; daily"},
      {"unparsable time at another minute: its line only",
       "25:99", "01.01.2024", "D", {2024, 3, 4, 23, 59, 40}, kStartLastRun, false, "error: " + kTime2599},
      {"empty time with a valid date: the error, daily at 00:00",
       "", "01.01.2024", "D", {2024, 3, 5, 0, 0, 10}, kStartLastRun, false, "error: Run Time not set; daily"},
      {"unparsable date: no scheduled run, and its line",
       "10:30", "someday", "D", {2024, 3, 5, 10, 30, 5}, kStartLastRun, false, "error: " + kSomeday},
      {"empty date with a valid time: no scheduled run and nothing logged",
       "10:30", "", "D", {2024, 3, 5, 10, 30, 5}, kStartLastRun, false, ""},
      {"unparsable date with the initial run pending: the initial run",
       "10:30", "someday", "D", {2024, 3, 5, 10, 30, 5}, kStartLastRun, true, "error: " + kSomeday + "; initial"},
      {"initial run pending at a scheduled time: the initial run alone",
       "10:30", "01.01.2024", "DHM", {2024, 3, 5, 10, 30, 5}, kStartLastRun, true, "initial"},
      {"initial run with a start date in the future",
       "10:30", "01.06.2024", "D", {2024, 3, 5, 9, 0, 30}, kStartLastRun, true, "initial"},
      {"time and date both empty: that error only, not even the initial run",
       "", "", "D", {2024, 3, 5, 9, 0, 30}, kStartLastRun, true, "error: Date or Time not set"},
  };
  // clang-format on
  const platform::TFormatSettings fs = DayFirst();
  // Every row is decided with the same day-first settings and complete lists; SCOPED_TRACE puts
  // the row's name on any failure.
  for (const TDecisionCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TScheduleDecision d =
        DecideRuns(Complete(c), c.now.Value(), c.lastrun.Value(), c.initialrun, fs);
    EXPECT_EQ(Describe(d), c.expected);
  }
}

// Every row ticks at 10:30:05 with an initial run pending, yet no row expects a run. A missing
// directories or extensions list therefore stops even the pending initial run, and with
// directories missing the bad time "25:99" is not parsed.
TEST(ScheduleDecision, MissingListsStopEverythingWithTheirErrorsInOrder) {
  const struct {
    const char* name;
    const char* time;
    bool dirs, exts;
    bool schedule;  // the schedule section has lines
    bool daily;
    std::string expected;
  } cases[] = {
      {"nothing set: an empty schedule needs no run-kind line", "", false, false, false, false,
       "error: Date or Time not set; error: Directories not set; "
       "error: File extensions not set"},
      {"no directories: the bad time is not even looked at", "25:99", false, true, true, true,
       "error: Directories not set"},
      {"no file extensions, initial run pending", "10:30", true, false, true, true,
       "error: File extensions not set"},
      {"no directories and no switch on: both, the run kind last", "10:30", false, true, true,
       false, "error: Directories not set; error: " + kNoRunKind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The date is left unset in every row, and daily is the only switch taken from the row.
    TScheduleValues v;
    v.time = c.time;
    v.daily = c.daily;
    v.hasSchedule = c.schedule;
    v.hasDirectories = c.dirs;
    v.hasExtensions = c.exts;
    const TScheduleDecision d = DecideRuns(v, platform::EncodeDateTime(2024, 3, 5, 10, 30, 5, 0),
                                           kStartLastRun.Value(), true, DayFirst());
    EXPECT_EQ(Describe(d), c.expected);
  }
}

// A date or time written in another locale's form is reported with the
// value and the form this service reads; a missing one keeps its old line
// (or none, for the date), and incomplete settings leave both unread.
TEST(ScheduleDecision, UnreadableStartValuesNameTheFormThisServiceReads) {
  platform::TFormatSettings c;  // the C locale's record
  // This date form is echoed back in the unreadable-date line, as "MM/dd/yy".
  c.ShortDateFormat = "MM/dd/yy";
  c.DateSeparator = "/";
  c.TimeSeparator = ":";
  platform::TFormatSettings dotTime = DayFirst();  // as nb_NO writes times
  // With a dot as the time separator, the unreadable-time line names "hh.nn", and a colon time
  // such as "10:30" no longer reads.
  dotTime.TimeSeparator = ".";
  const struct {
    const char* name;
    const char* time;
    const char* date;
    // Refers to c or dotTime, both declared before the array and alive through the loop.
    const platform::TFormatSettings& settings;
    bool complete;
    const char* unreadableTime;
    const char* unreadableDate;
    // False only in the row whose directories are missing, where neither value is looked at and
    // both unreadable fields stay empty.
    bool startRead;
  } cases[] = {
      {"a British date under the C locale", "10:30", "14/12/2026", c, true, "",
       "Start date cannot be read: \"14/12/2026\" (this service reads dates as MM/dd/yy)", true},
      {"a colon time where the service writes dots", "10:30", "14.12.2026", dotTime, true,
       "Start time cannot be read: \"10:30\" (this service reads times as hh.nn)", "", true},
      {"both unreadable, control characters escaped", "10\n30", "14\x01/12", c, true,
       "Start time cannot be read: \"10\\n30\" (this service reads times as hh:nn)",
       "Start date cannot be read: \"14\\x01/12\" (this service reads dates as MM/dd/yy)", true},
      {"both readable", "10:30", "12/14/26", c, true, "", "", true},
      {"missing date: no line, as before", "10:30", "", c, true, "", "", true},
      {"missing time: the old error instead", "", "12/14/26", c, true, "", "", true},
      {"directories missing: nothing looked at", "25:99", "someday", c, false, "", "", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    TScheduleValues v;
    v.time = row.time;
    v.date = row.date;
    // Daily is on so that every row has a run kind set.
    v.daily = true;
    v.hasDirectories = row.complete;
    v.hasExtensions = true;
    // No initial run is pending; only the unreadable fields and startRead are checked, not the
    // runs.
    const TScheduleDecision d = DecideRuns(v, platform::EncodeDateTime(2024, 3, 5, 10, 30, 5, 0),
                                           kStartLastRun.Value(), false, row.settings);
    EXPECT_EQ(d.unreadableTime, row.unreadableTime);
    EXPECT_EQ(d.unreadableDate, row.unreadableDate);
    EXPECT_EQ(d.startRead, row.startRead);
  }
}

// A name's first line counts whatever its letter case, and a switch is on only for the exact value
// 1. A time or date with no line stays empty, as in "||M".
TEST(ScheduleDecision, ValuesComeFromTheScheduleLinesWhateverTheirCase) {
  const struct {
    const char* name;
    const char* lines;     // the schedule section's lines, "\n"-separated
    const char* expected;  // time|date|D H M
  } cases[] = {
      {"as the editor writes them",
       "Hourly=0\nDaily=1\nMonthly=0\nDate=01.01.2024\nTime=10:30\ndaysold=10",
       "10:30|01.01.2024|D"},
      {"names in other letter cases", "HOURLY=1\ndate=02.02.2024\nTIME=07:05",
       "07:05|02.02.2024|H"},
      {"a switch is on only for exactly 1", "Daily=01\nHourly=yes\nMonthly=1", "||M"},
      {"the first of two lines counts", "Daily=1\ndaily=0\nTime=01:00\ntime=02:00", "01:00||D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TStringList lines;
    std::string text = c.lines;
    // Splits on newlines: for "a\nb" the pieces are "a" then "b", after which from passes the
    // text's size and the loop stops. The <= keeps the last piece, which has no newline after it.
    for (size_t from = 0, to; from <= text.size(); from = to + 1) {
      to = text.find('\n', from);
      if (to == std::string::npos) to = text.size();
      lines.Add(text.substr(from, to - from));
    }
    // With these arguments every row expects directories present and extensions absent, whatever
    // its lines hold.
    const TScheduleValues v = ScheduleValuesFrom(lines, 2, 0);
    // Packs the values as time|date|switch letters in D, H, M order, so "Daily=1" with
    // "Time=01:00" and no date gives "01:00||D".
    std::string got = v.time + "|" + v.date + "|" + (v.daily ? "D" : "") + (v.hourly ? "H" : "") +
                      (v.monthly ? "M" : "");
    EXPECT_EQ(got, c.expected);
    EXPECT_TRUE(v.hasDirectories);
    EXPECT_FALSE(v.hasExtensions);
  }
}

}  // namespace
