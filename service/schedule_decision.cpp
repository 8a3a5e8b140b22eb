#include "service/schedule_decision.h"

#include "platform/dates/date_time_parse.h"
#include "platform/settings/settings_schema.h"
#include "platform/text/escape_text.h"

namespace schema = platform::settings_schema;

namespace {

// The error lines of settings without which no run happens, in order.
std::vector<std::string> MissingSettings(const TScheduleValues& values) {
  std::vector<std::string> errors;
  if (values.time.empty() && values.date.empty()) errors.push_back("Date or Time not set");
  if (!values.hasDirectories) errors.push_back("Directories not set");
  if (!values.hasExtensions) errors.push_back("File extensions not set");
  return errors;
}

// A schedule without a period switch on never runs by itself: a typo such
// as "Daly=1" would otherwise leave the service idle without a word. A
// missing or empty schedule section already says "Date or Time not set".
bool NoRunKind(const TScheduleValues& values) {
  return values.hasSchedule && !values.daily && !values.hourly && !values.monthly;
}

// `what` is "date" or "time"; the value comes from outside, so it is escaped.
std::string UnreadableLine(const std::string& what, const std::string& value,
                           const std::string& form) {
  return "Start " + what + " cannot be read: \"" + platform::EscapeControlChars(value) +
         "\" (this service reads " + what + "s as " + form + ")";
}

struct TClockNumbers {
  int month = 0, day = 0, hour = 0, minute = 0;
};

TClockNumbers NumbersOf(platform::TDateTime value) {
  TClockNumbers n;
  int year, sec, msec;
  platform::DecodeDate(value, year, n.month, n.day);
  platform::DecodeTime(value, n.hour, n.minute, sec, msec);
  return n;
}

// The scheduled runs of a tick at `now`; a guard that holds stops them all.
std::vector<TRunKind> ScheduledRuns(const TScheduleValues& values, const TClockNumbers& now,
                                    const TClockNumbers& last, const TClockNumbers& scheduled) {
  // Only the numbers are compared, never whole dates.
  if (last.day == now.day && values.daily) return {};
  if (last.month == now.month && values.monthly) return {};
  if (last.hour == now.hour && values.hourly) return {};

  const bool atTime = scheduled.hour == now.hour && scheduled.minute == now.minute;
  std::vector<TRunKind> runs;
  if (values.daily && atTime) runs.push_back(TRunKind::Daily);
  if (values.hourly && scheduled.minute == now.minute) runs.push_back(TRunKind::Hourly);
  if (values.monthly && atTime) runs.push_back(TRunKind::Monthly);
  return runs;
}

}  // namespace

TScheduleValues ScheduleValuesFrom(const platform::TStringList& schedule, int directoryCount,
                                   int extensionCount) {
  TScheduleValues values;
  values.time = schedule.Values(schema::kKeyTime);
  values.date = schedule.Values(schema::kKeyDate);
  values.daily = schedule.Values(schema::kKeyDaily) == schema::kOn;
  values.hourly = schedule.Values(schema::kKeyHourly) == schema::kOn;
  values.monthly = schedule.Values(schema::kKeyMonthly) == schema::kOn;
  values.hasSchedule = schedule.Count() > 0;
  values.hasDirectories = directoryCount > 0;
  values.hasExtensions = extensionCount > 0;
  return values;
}

TScheduleDecision DecideRuns(const TScheduleValues& values, platform::TDateTime now,
                             platform::TDateTime lastrun, bool initialrun,
                             const platform::TFormatSettings& settings) {
  TScheduleDecision decision;
  decision.errors = MissingSettings(values);
  const bool incomplete = !decision.errors.empty();
  // Said, but it stops nothing: the initial run still happens.
  if (NoRunKind(values)) decision.errors.push_back(kNoRunKindLine);
  if (incomplete) return decision;

  // An unparsable time stays 00:00.
  decision.startRead = true;
  TClockNumbers scheduled;
  platform::TDateTime time;
  if (platform::TryStrToTime(values.time, time, settings))
    scheduled = NumbersOf(time);
  else if (values.time.empty())
    decision.errors.push_back("Run Time not set");
  else
    decision.unreadableTime =
        UnreadableLine("time", values.time, "hh" + settings.TimeSeparator + "nn");
  platform::TDateTime rundate;
  if (!platform::TryStrToDate(values.date, rundate, settings)) {
    rundate = now + schema::kUnreadableStartDateOffsetDays;
    if (!values.date.empty())
      decision.unreadableDate = UnreadableLine("date", values.date, settings.ShortDateFormat);
  }

  if (now >= rundate && !initialrun)
    decision.runs = ScheduledRuns(values, NumbersOf(now), NumbersOf(lastrun), scheduled);
  else if (initialrun)
    decision.runs = {TRunKind::Initial};
  return decision;
}

const char* RunMessage(TRunKind kind) {
  switch (kind) {
    case TRunKind::Initial:
      return "Do Inital run";
    case TRunKind::Daily:
      return "Do daily run";
    case TRunKind::Hourly:
      return "Do Hourly run";
    case TRunKind::Monthly:
      return "Do Monthly run";
  }
  return "";
}
