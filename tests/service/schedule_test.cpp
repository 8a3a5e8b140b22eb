// The schedule decision over a series of ticks at chosen moments.
#include <sstream>

#include "tests/service/service_fixture.h"

namespace servicetest {
namespace {

// One tick: the moment the fixture's time is set to before the timer fires, with the schedule
// lines that tick must log.
struct TTick {
  int y, mo, d, h, mi, s;
  const char* expected;  // the tick's schedule lines, "; "-joined ("" for none)
};

struct TScheduleCase {
  const char* name;
  const char* schedule;  // lines of the [schedule] section
  TTick start;           // when the service starts
  // Fired in order against one service. Each tick sees what the earlier ticks left, such as a
  // blocked minute or a run already done that day.
  std::vector<TTick> ticks;
};

class ScheduleTest : public ServiceFixture {
 protected:
  // The schedule's own lines of the tick: errors and the Runtoday messages.
  std::string TickLines(size_t from) const {
    // Keeps only entries from the module "Runtoday" and entries at error level, so other modules'
    // lines never show up in a tick's expectation. A tick that logs neither gives "".
    std::string out;
    for (size_t i = from; i < log.size(); ++i) {
      const TCaptured& c = log[i];
      if (c.module != "Runtoday" && c.level != nxLogging::NXLL_ERROR) continue;
      if (!out.empty()) out += "; ";
      out += c.message;
    }
    return out;
  }
};

// The sections that follow the [schedule] lines in every written settings file. "{data}" is
// replaced with the fixture's `data` before the file is written.
const char* kComplete = "[Directories]\n{data}=0\n\n[Fileextensions]\n1=log\n\n";

TEST_F(ScheduleTest, TicksRunExactlyWhenTheScheduleSays) {
  // For example, in the first case 10:29:50 runs nothing, 10:30:05 runs, and 10:30:35 falls in the
  // same minute and logs nothing. The next run comes on the following day at 10:30:10.
  const TScheduleCase cases[] = {
      {"daily at 10:30, second tick of the minute blocked",
       "Daily=1\nHourly=0\nMonthly=0\nDate=01.01.2024\nTime=10:30\n",
       {2024, 3, 5, 9, 0, 0, ""},
       {{2024, 3, 5, 10, 29, 50, ""},
        {2024, 3, 5, 10, 30, 5, "Do daily run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 10, 30, 35, ""},
        {2024, 3, 6, 10, 30, 10, "Do daily run; Run Complete. Reverting to schedule"}}},
      {"hourly from 00:10 with minute 20: not at 00:20, first at 01:20",
       "Daily=0\nHourly=1\nMonthly=0\nDate=01.01.2024\nTime=10:20\n",
       {2024, 3, 5, 0, 10, 0, ""},
       {{2024, 3, 5, 0, 20, 5, ""},
        {2024, 3, 5, 1, 20, 5, "Do Hourly run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 1, 20, 35, ""},
        {2024, 3, 5, 2, 20, 0, "Do Hourly run; Run Complete. Reverting to schedule"}}},
      {"monthly at 08:00 from the 20th, then on the 1st",
       "Daily=0\nHourly=0\nMonthly=1\nDate=01.01.2024\nTime=08:00\n",
       {2024, 3, 20, 7, 0, 0, ""},
       {{2024, 3, 20, 8, 0, 10, "Do Monthly run; Run Complete. Reverting to schedule"},
        {2024, 3, 21, 8, 0, 10, ""},
        {2024, 3, 31, 8, 0, 10, ""},
        {2024, 4, 1, 8, 0, 10, "Do Monthly run; Run Complete. Reverting to schedule"}}},
      {"initial run with a start date in the future",
       "Daily=1\nDate=01.06.2024\nTime=10:30\ninitial=1\n",
       {2024, 3, 5, 9, 0, 0, ""},
       {{2024, 3, 5, 9, 0, 30, "Do Inital run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 9, 1, 0, ""},
        {2024, 3, 5, 10, 30, 5, ""},
        {2024, 6, 1, 10, 30, 5, "Do daily run; Run Complete. Reverting to schedule"}}},
      {"initial run does not block the daily run of the same day",
       "Daily=1\nDate=01.01.2024\nTime=10:30\ninitial=1\n",
       {2024, 3, 5, 9, 0, 0, ""},
       {{2024, 3, 5, 9, 0, 30, "Do Inital run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 10, 30, 5, "Do daily run; Run Complete. Reverting to schedule"}}},
      {"daily and hourly both on: the hourly run blocks the rest of the day",
       "Daily=1\nHourly=1\nDate=01.01.2024\nTime=10:30\n",
       {2024, 3, 5, 9, 0, 0, ""},
       {{2024, 3, 5, 9, 30, 5, "Do Hourly run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 10, 30, 5, ""},
        {2024, 3, 6, 0, 30, 5, "Do Hourly run; Run Complete. Reverting to schedule"}}},
      {"unparsable time: said once, daily run at 00:00",
       "Daily=1\nDate=01.01.2024\nTime=25:99\n",
       {2024, 3, 4, 23, 0, 0, ""},
       {{2024, 3, 4, 23, 59, 40,
         "Start time cannot be read: \"25:99\" (this service reads times as hh:nn)"},
        {2024, 3, 5, 0, 0, 10, "Do daily run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 0, 0, 40, ""}}},
      {"empty time with a valid date: error, daily run at 00:00",
       "Daily=1\nDate=01.01.2024\nTime=\n",
       {2024, 3, 4, 23, 0, 0, ""},
       {{2024, 3, 5, 0, 0, 10,
         "Run Time not set; Do daily run; Run Complete. Reverting to schedule"}}},
      {"unparsable date: said once, the initial run only",
       "Daily=1\nDate=someday\nTime=10:30\ninitial=1\n",
       {2024, 3, 5, 10, 0, 0, ""},
       {{2024, 3, 5, 10, 30, 5,
         "Start date cannot be read: \"someday\" (this service reads dates as dd.MM.yyyy); "
         "Do Inital run; Run Complete. Reverting to schedule"},
        {2024, 3, 5, 10, 30, 35, ""},
        {2024, 3, 6, 10, 30, 5, ""}}},
      {"time and date both empty: only that error, not even the initial run",
       "Daily=1\nDate=\nTime=\ninitial=1\n",
       {2024, 3, 5, 9, 0, 0, ""},
       {{2024, 3, 5, 9, 0, 30, "Date or Time not set"},
        {2024, 3, 5, 9, 1, 0, "Date or Time not set"}}},
      {"the start date today allows runs from 00:00",
       "Hourly=1\nDate=05.03.2024\nTime=00:15\n",
       {2024, 3, 4, 23, 0, 0, ""},
       {{2024, 3, 4, 23, 15, 5, ""},
        {2024, 3, 5, 1, 15, 5, "Do Hourly run; Run Complete. Reverting to schedule"}}},
  };
  for (const TScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case begins with an empty capture, so entries from the last case's start and ticks are
    // gone before this service starts.
    log.clear();
    // The file is written before Start, so the service reads this case's schedule.
    WriteSettings("[schedule]\n" + std::string(c.schedule) + "\n" +
                  ReplaceAll(kComplete, "{data}", data));
    // Sets the time before Start, so the service's start moment is the case's `start` tick.
    At(c.start.y, c.start.mo, c.start.d, c.start.h, c.start.mi, c.start.s);
    Tpurgewayservice& svc = Start();
    for (const TTick& t : c.ticks) {
      std::ostringstream when;
      when << t.y << "-" << t.mo << "-" << t.d << " " << t.h << ":" << t.mi << ":" << t.s;
      SCOPED_TRACE(when.str());
      At(t.y, t.mo, t.d, t.h, t.mi, t.s);
      // Only entries added by this tick are compared, because the service's start lines lie before
      // `from`.
      size_t from = log.size();
      // Fires the handler directly with the service's own timer, just as the timer would on its
      // interval.
      svc.timerfire(svc.purgewayrun);
      EXPECT_EQ(TickLines(from), t.expected);
      // After every tick the timer is still on, whether or not a run took place.
      EXPECT_TRUE(svc.purgewayrun.Enabled());
    }
  }
}

// Without a settings file nothing is missing but the file: the start names
// it, and the ticks say nothing of the schedule.
TEST_F(ScheduleTest, WithoutASettingsFileTheStartNamesItAndTheTicksSayNothing) {
  // No settings file is written here, so the start's only line is the missing-file error at
  // `settingsFolder` + "settings.ini".
  Tpurgewayservice& svc = Start();
  EXPECT_EQ(TickLines(0), "Settings file not found: " + settingsFolder + "settings.ini");
  for (int tick = 0; tick < 2; ++tick) {
    size_t from = log.size();
    svc.timerfire(svc.purgewayrun);
    // Each of the two ticks logs nothing, because the missing file is reported only by the start.
    EXPECT_EQ(TickLines(from), "");
  }
}

TEST_F(ScheduleTest, ScheduledRunSetsLastRunToTheMinuteAndStartUsesMidnight1000DaysBack) {
  WriteSettings("[schedule]\nDaily=1\nDate=01.01.2024\nTime=10:30\n\n" +
                ReplaceAll(kComplete, "{data}", data));
  At(2024, 3, 5, 9, 12, 34);
  Tpurgewayservice& svc = Start();
  // At start the last run is the date part of the moment 1000 days before 2024-03-05 09:12:34, so
  // no earlier run blocks today's.
  EXPECT_EQ(svc.lastrundate, platform::DateOf(Now() - 1000.0));
  At(2024, 3, 5, 10, 30, 45);
  svc.timerfire(svc.purgewayrun);
  // A tick at 10:30:45 stamps 10:30:00. The seconds are dropped, so the stamp marks the minute of
  // the run.
  EXPECT_EQ(svc.lastrundate, platform::EncodeDateTime(2024, 3, 5, 10, 30, 0, 0));
}

TEST_F(ScheduleTest, RunsOfOneTickKeepTheTickTimeButStampTheirOwnStart) {
  // Daily and Monthly both on (hand-edited): the daily run takes three
  // minutes; the monthly run still matches the tick's 10:30 and stamps 10:33.
  WriteSettings("[schedule]\nDaily=1\nMonthly=1\nDate=01.01.2024\nTime=10:30\n\n" +
                ReplaceAll(kComplete, "{data}", data));
  Tpurgewayservice& svc = Start();
  std::vector<platform::TDateTime> stamps;
  // Called once per run after its collection. It records the stamp that run set, then moves the
  // time to 10:33:20. The second run of the same tick therefore stamps 10:33:00, while its
  // schedule match still uses the tick's 10:30.
  svc.AfterCollection = [&](TCandidateList&) {
    stamps.push_back(svc.lastrundate);
    At(2024, 3, 5, 10, 33, 20);
  };
  At(2024, 3, 5, 10, 30, 45);
  size_t from = log.size();
  svc.timerfire(svc.purgewayrun);
  EXPECT_EQ(TickLines(from), "Do daily run; Do Monthly run; Run Complete. Reverting to schedule");
  EXPECT_EQ(stamps,
            (std::vector<platform::TDateTime>{platform::EncodeDateTime(2024, 3, 5, 10, 30, 0, 0),
                                              platform::EncodeDateTime(2024, 3, 5, 10, 33, 0, 0)}));
}

// Start happens at whatever time the fixture already holds. With initial=1, the first tick does
// the initial run no matter what the time is.
TEST_F(ScheduleTest, FailingTickReArmsTheTimerAndKeepsTheInitialRunPending) {
  WriteSettings("[schedule]\nDaily=1\nDate=01.01.2024\nTime=10:30\ninitial=1\n\n" +
                ReplaceAll(kComplete, "{data}", data));
  Tpurgewayservice& svc = Start();
  // The hook runs only inside a run, so the throw comes after "Do Inital run" has been logged and
  // before the run completes.
  svc.AfterCollection = [](TCandidateList&) { throw platform::EInOutError("disk gone"); };
  // The exception leaves timerfire, and nothing in the tick swallows it.
  EXPECT_THROW(svc.timerfire(svc.purgewayrun), platform::EInOutError);
  EXPECT_TRUE(svc.purgewayrun.Enabled());
  // The initial run stays pending because the failure came before it completed, so the next tick
  // tries it again.
  EXPECT_TRUE(svc.initialrun);
  EXPECT_TRUE(Messages("Runtoday").back() == "Do Inital run");

  // With the hook removed, the retry completes, clears `initialrun` and logs the completion line.
  svc.AfterCollection = nullptr;
  svc.timerfire(svc.purgewayrun);
  EXPECT_FALSE(svc.initialrun);
  EXPECT_EQ(Messages("Runtoday").back(), "Run Complete. Reverting to schedule");
}

}  // namespace
}  // namespace servicetest
