// Local time as the machine has it now: a change of its time zone is
// followed at the next tick, and ages stay real elapsed time in the hour
// repeated when daylight saving ends.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>

#include "tests/service/service_fixture.h"

namespace servicetest {
namespace {

namespace fs = std::filesystem;

time_t Utc(int y, int mo, int d, int h, int mi) {
  tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return timegm(&t);
}

class TimeZoneTest : public ServiceFixture {};

TEST_F(TimeZoneTest, ATimeZoneChangeIsFollowedAtTheNextTick) {
  ScopedTimeZone tz("UTC0");
  WriteSettings("[schedule]\nDaily=1\nDate=01.01.2024\nTime=10:00\n[Directories]\n" + data +
                "=0\n[Fileextensions]\n1=log\n");
  AtReal(Utc(2024, 3, 5, 9, 0));
  Start();
  service->timerfire(service->purgewayrun);
  EXPECT_TRUE(Messages("Runtoday").empty());  // 09:00 in UTC
  // The machine moves to Central European time (+1) while the service runs;
  // only the zone changes, as when /etc/localtime is replaced.
  setenv("TZ", "CET-1", 1);
  service->timerfire(service->purgewayrun);
  EXPECT_EQ(Messages("Runtoday"),
            (std::vector<std::string>{"Do daily run", "Run Complete. Reverting to schedule"}));
}

TEST_F(TimeZoneTest, AgeIsRealElapsedTimeInTheRepeatedHour) {
  // Central European time: on 2024-10-27 the clocks go back from 03:00 CEST
  // to 02:00 CET, so 02:30 happens at 00:30 and again at 01:30 UTC.
  ScopedTimeZone tz("CET-1CEST,M3.5.0,M10.5.0/3");
  const time_t kWeek = 7 * 86400;
  for (time_t now : {Utc(2024, 10, 27, 0, 30), Utc(2024, 10, 27, 1, 30)}) {
    SCOPED_TRACE(now);
    fs::remove_all(data);
    fs::create_directories(data);
    AtReal(now);
    for (auto [name, age] : {std::pair<const char*, time_t>{"week.log", kWeek},
                             {"younger.log", kWeek - 1800},
                             {"hourless.log", kWeek - 3599}}) {
      MakeFile(data + "/" + name, 1, Now());
      timespec times[2] = {{now - age, 0}, {now - age, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, (data + "/" + name).c_str(), times, 0), 0);
    }
    log.clear();
    WriteSettings("[schedule]\ndaysold=7\n[Directories]\n" + data +
                  "=0\n[Fileextensions]\n1=log\n");
    Start();
    TCandidateList list;
    service->Getfiles(data, *service->extensionlist, list);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
    EXPECT_EQ(names, std::vector<std::string>{"week.log"});
  }
}

}  // namespace
}  // namespace servicetest
