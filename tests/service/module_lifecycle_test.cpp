// The service module inside the service framework: a stop that comes during
// a run, and a tick that fails.
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "platform/service/message_loop.h"
#include "platform/service/service_app.h"
#include "tests/service/service_fixture.h"

namespace servicetest {
namespace {

// Runs a whole service application in this process around one module on the fixture's settings
// folder; tests plant hooks before Run and end it by calling Terminate from one of them.
class LifecycleTest : public ServiceFixture {
 protected:
  // Serves a module on this fixture's settings folder; `afterStart` runs in
  // the service thread right after the start handler, `setUp` before Run.
  int Serve(
      const std::function<void(Tpurgewayservice&, platform::TServiceApplication&)>& setUp,
      const std::function<void(Tpurgewayservice&, platform::TServiceApplication&)>& afterStart) {
    // The application takes argc and argv as main gets them, so the program name sits in a
    // writable buffer.
    char program[] = "Purgewaysvr";
    char* argv[] = {program};
    platform::TServiceApplication app(1, argv);
    auto module = std::make_unique<Tpurgewayservice>(settingsFolder);
    // The module moves into the application at AddService, but the object stays where it is, so
    // the hooks reach it through this reference.
    Tpurgewayservice& svc = *module;
    svc.settingsWatch.quietMs = settingsQuietMs;
    svc.Logger.setOnLog([this](platform::TPersistent*, const nxLogging::TNxLoggerMessage& m) {
      log.push_back({m.LogLevel(), m.LogModule(), m.LogMessage()});
    });
    auto onstart = svc.OnStart;
    // The original handler is copied by value so the wrapper never calls itself; it runs first,
    // and afterStart runs after it.
    svc.OnStart = [&, onstart](platform::TService& sender, bool& started) {
      onstart(sender, started);
      afterStart(svc, app);
    };
    // setUp must run before AddService empties module.
    setUp(svc, app);
    app.AddService(std::move(module));
    return app.Run();
  }
  // Delivers a tick now instead of after the 30-second interval.
  static void TickNow(Tpurgewayservice& svc) {
    // Posting lets the start handler return first; the tick then runs from the main loop.
    platform::TMessageLoop::Main().Post([&svc] { svc.timerfire(svc.purgewayrun); });
  }
};

const char* kInitialRun =
    "[schedule]\nDaily=1\nDate=01.01.2024\nTime=10:30\ninitial=1\ndaysold=7\n\n"
    "[Fileextensions]\n1=log\n\n[Directories]\n";

TEST_F(LifecycleTest, StopDuringARunLetsItFinishAndTheStopLineComesLast) {
  MakeFile(data + "/a.log", 1000, Now() - 30);
  MakeFile(data + "/b.log", 1000, Now() - 30);
  WriteSettings(std::string(kInitialRun) + data + "=0\n");
  int status = Serve(
      [](Tpurgewayservice& svc, platform::TServiceApplication& app) {
        // Terminate comes mid-run, after collection; the checks show both deletions and the run's
        // summary still come before the stop line.
        svc.AfterCollection = [&app](TCandidateList&) { app.Terminate(); };
      },
      [](Tpurgewayservice& svc, platform::TServiceApplication&) { TickNow(svc); });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(Exists(data + "/a.log"));
  EXPECT_FALSE(Exists(data + "/b.log"));
  std::vector<std::string> all = AllMessages();
  // Guards the end() - 5 below.
  ASSERT_GE(all.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(all.end() - 5, all.end()),
            (std::vector<std::string>{"2 Files deleted", "0 Files that could not be deleted",
                                      "2K recovered", "Run Complete. Reverting to schedule",
                                      "Purgeway Service Stopped"}));
  EXPECT_EQ(log.back().module, "purgewayservice");
}

TEST_F(LifecycleTest, FailingTickGoesToTheEventLogAndTheTimerRunsOn) {
  WriteSettings(std::string(kInitialRun) + data + "=0\n");
  std::vector<std::string> events;
  platform::SetEventLogSink([&](platform::TEventType type, const std::string& message) {
    EXPECT_EQ(type, platform::TEventType::Error);
    events.push_back(message);
  });
  bool enabledAfterFailure = false;
  int status = Serve(
      [](Tpurgewayservice& svc, platform::TServiceApplication&) {
        // The exception text reaches the event log sink once, as an Error, and the service still
        // exits with 0.
        svc.AfterCollection = [](TCandidateList&) { throw platform::EInOutError("disk gone"); };
      },
      [&](Tpurgewayservice& svc, platform::TServiceApplication& app) {
        TickNow(svc);
        // Queued after the tick, so it runs once the failing tick is handled: it records whether
        // the timer stayed enabled, then stops the application.
        platform::TMessageLoop::Main().Post([&] {
          enabledAfterFailure = svc.purgewayrun.Enabled();
          app.Terminate();
        });
      });
  // The sink holds references to locals, so it is cleared before they go.
  platform::SetEventLogSink(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, std::vector<std::string>{"disk gone"});
  EXPECT_TRUE(enabledAfterFailure);
  EXPECT_EQ(AllMessages().back(), "Purgeway Service Stopped");
}

}  // namespace
}  // namespace servicetest
