// The run tick and the schedule decision.
#include "platform/clock.h"
#include "platform/date_time_parse.h"
#include "platform/settings_schema.h"
#include "service/purgeway_service.h"

namespace schema = platform::settings_schema;

namespace {

// Re-enables the run timer however the tick ends.
class TReArm {
 public:
  explicit TReArm(platform::TTimer& timer) : fTimer(timer) {}
  ~TReArm() { fTimer.SetEnabled(true); }
  TReArm(const TReArm&) = delete;
  TReArm& operator=(const TReArm&) = delete;

 private:
  platform::TTimer& fTimer;
};

}  // namespace

void Tpurgewayservice::timerfire(platform::TTimer& /*Sender*/) {
  purgewayrun.SetEnabled(false);
  TReArm rearm(purgewayrun);
  // "Now" is the machine's wall-clock time: follow a change of its time zone.
  platform::RefreshTimeZone();
  loadallini();
  if (runtoday()) writelog("Runtoday", "info", "Run Complete. Reverting to schedule");
}

bool Tpurgewayservice::runtoday() {
  using namespace platform;
  bool Result = false;
  bool ininotcomplete = false;
  std::string timeText = schedulelist->Values(schema::kKeyTime);
  std::string dateText = schedulelist->Values(schema::kKeyDate);
  if (timeText.empty() && dateText.empty()) {
    writelog("Runtoday", "error", "Date or Time not set");
    ininotcomplete = true;
  }
  if (directorylist->Count() == 0) {
    writelog("Runtoday", "error", "Directories not set");
    ininotcomplete = true;
  }
  if (extensionlist->Count() == 0) {
    writelog("Runtoday", "error", "File extensions not set");
    ininotcomplete = true;
  }
  if (ininotcomplete) return false;

  TDateTime lastrun = lastrundate;
  TDateTime now = Now();
  int hour, min, sec, msec;
  DecodeTime(now, hour, min, sec, msec);

  int shour = 0, smin = 0;
  TDateTime scheduled;
  if (TryStrToTime(timeText, scheduled, FormatSettings())) {
    DecodeTime(scheduled, shour, smin, sec, msec);
  } else {
    writelog("Runtoday", "error", "Run Time not set");
  }
  TDateTime rundate;
  if (!TryStrToDate(dateText, rundate, FormatSettings()))
    rundate = now + schema::kUnreadableStartDateOffsetDays;

  bool daily = schedulelist->Values(schema::kKeyDaily) == schema::kOn;
  bool hourly = schedulelist->Values(schema::kKeyHourly) == schema::kOn;
  bool monthly = schedulelist->Values(schema::kKeyMonthly) == schema::kOn;

  if (now >= rundate && !initialrun) {
    int lastYear, lastMonth, lastDay, nowYear, nowMonth, nowDay, lastHour, lastMin;
    DecodeDate(lastrun, lastYear, lastMonth, lastDay);
    DecodeDate(now, nowYear, nowMonth, nowDay);
    DecodeTime(lastrun, lastHour, lastMin, sec, msec);
    // Only the numbers are compared, never whole dates.
    if (lastDay == nowDay && daily) return false;
    if (lastMonth == nowMonth && monthly) return false;
    if (lastHour == hour && hourly) return false;

    auto run = [&](const char* message) {
      lastrundate = TruncToMinute(Now());
      writelog("Runtoday", "info", message);
      deletefiles();
      Result = true;
    };
    if (daily && shour == hour && smin == min) run("Do daily run");
    if (hourly && smin == min) run("Do Hourly run");
    if (monthly && shour == hour && smin == min) run("Do Monthly run");
    return Result;
  }

  if (initialrun) {
    writelog("Runtoday", "info", "Do Inital run");
    deletefiles();
    Result = true;
    initialrun = false;
  }
  return Result;
}
