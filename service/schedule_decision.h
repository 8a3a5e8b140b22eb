#pragma once
// Whether a run tick is due to run, as a pure function of the schedule
// values, the time and the last run: no clock, no logging, no files. The
// service's runtoday logs the error lines, then performs the runs in order.
//
// The rules keep their long-standing quirks: only the hour, minute, day of
// the month and month numbers are compared, never whole dates; the daily,
// hourly and monthly rules are tested independently, so one tick may run up
// to three times; an unparsable time counts as 00:00; an unparsable start
// date lies kUnreadableStartDateOffsetDays ahead of `now`, so only the
// initial run can happen. A "Time" or "Date" that is there but cannot be
// read gets a line that shows the value and the form this service reads
// (the editor may have written it in another locale's order); the service
// says it once per value (service/tick_reports.h).
//
// Pure and re-entrant: callable from any thread.
#include <string>
#include <vector>

#include "platform/dates/datetime.h"
#include "platform/dates/format_settings.h"
#include "platform/text/string_list.h"

// The settings a decision reads, as loaded from the settings file.
struct TScheduleValues {
  std::string time;  // "Time" as stored; only its hour and minute count
  std::string date;  // "Date" as stored: the start date
  bool daily = false;
  bool hourly = false;
  bool monthly = false;
  bool hasSchedule = false;     // the schedule section has a line
  bool hasDirectories = false;  // the directory list has a line
  bool hasExtensions = false;   // the extension list has a line
};

// The values from the schedule section's lines and the sizes of the
// directory and extension lists. A switch is on exactly when its value is
// "1"; names match without regard to case.
TScheduleValues ScheduleValuesFrom(const platform::TStringList& schedule, int directoryCount,
                                   int extensionCount);

enum class TRunKind { Initial, Daily, Hourly, Monthly };

struct TScheduleDecision {
  std::vector<std::string> errors;  // error lines to log first, in order
  // "Time" and "Date" were looked at: the settings are complete.
  bool startRead = false;
  // The error lines for a "Time" and a "Date" that are there but cannot be
  // read, else empty (read, missing, or not looked at).
  std::string unreadableTime;
  std::string unreadableDate;
  std::vector<TRunKind> runs;  // runs to perform next, in order
};

// The decision for a tick at `now`, the last scheduled run having started at
// `lastrun` and the initial run still pending when `initialrun`. "Time" and
// "Date" are parsed under `settings`, whose short date format and time
// separator the unreadable-value lines name. Runs are either the initial run alone
// or the scheduled runs (daily, hourly, monthly order); missing settings give
// their errors and no run at all. A schedule section with lines but no
// period switch on gives kNoRunKindLine after those errors; only the
// initial run can then happen.
TScheduleDecision DecideRuns(const TScheduleValues& values, platform::TDateTime now,
                             platform::TDateTime lastrun, bool initialrun,
                             const platform::TFormatSettings& settings);

// The error line for a schedule with none of "Daily", "Hourly", "Monthly" on.
inline constexpr const char* kNoRunKindLine =
    "No run kind set: one of Hourly, Daily, Monthly must be 1";

// The info line logged before a run of that kind.
const char* RunMessage(TRunKind kind);
