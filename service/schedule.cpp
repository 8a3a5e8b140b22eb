// The run tick: reload the settings, decide, run.
#include "platform/dates/clock.h"
#include "platform/dates/locale_formats.h"
#include "service/purgeway_service.h"
#include "service/schedule_decision.h"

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
  TTickReports::TTick tick(tickReports);
  // "Now" is the machine's wall-clock time: follow a change of its time zone.
  platform::RefreshTimeZone();
  if (loadallini() && !fStarted) startWork();
  saySettingsFile();
  warnUnknownSettings();
  // Nothing runs on lists no whole read filled (none yet, or emptied by a
  // read that failed), nor without a settings file: the line above says
  // where it belongs.
  if (!fSettingsRead || fSettingsMissing) return;
  if (runtoday()) writelog("Runtoday", "info", "Run Complete. Reverting to schedule");
}

bool Tpurgewayservice::runtoday() {
  const TScheduleValues values =
      ScheduleValuesFrom(*schedulelist, directorylist->Count(), extensionlist->Count());
  const TScheduleDecision decision =
      DecideRuns(values, platform::Now(), lastrundate, initialrun, platform::FormatSettings());
  for (const std::string& error : decision.errors) writelog("Runtoday", "error", error);
  if (decision.startRead) {
    // Said once per value, not on every tick.
    if (tickReports.SayOnce(TTickReports::kTime, decision.unreadableTime))
      writelog("Runtoday", "error", decision.unreadableTime);
    if (tickReports.SayOnce(TTickReports::kDate, decision.unreadableDate))
      writelog("Runtoday", "error", decision.unreadableDate);
  }
  for (TRunKind kind : decision.runs) {
    // A scheduled run is stamped when it starts, so a failed run is not
    // tried again in its period; the initial run stays pending until done.
    if (kind != TRunKind::Initial) lastrundate = platform::TruncToMinute(platform::Now());
    writelog("Runtoday", "info", RunMessage(kind));
    {
      TTickReports::TRun run(tickReports, [this](int more) { sayHeldBack(more); });
      deletefiles();
    }
    sayLostLogLines();
    if (kind == TRunKind::Initial) initialrun = false;
  }
  return !decision.runs.empty();
}
