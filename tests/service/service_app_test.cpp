// The service framework: the run timer's message loop, install and
// uninstall against a temporary unit folder, and the foreground run.
#include <gtest/gtest.h>

#include <strings.h>

#include <sstream>
#include <vector>

#include "platform/event_log.h"
#include "platform/exceptions.h"
#include "platform/message_loop.h"
#include "platform/service_app.h"
#include "platform/timer.h"
#include "tests/support/temp_dir.h"

namespace servicetest {
namespace {

// A loop on a time that only the test moves.
struct TLoopFixture {
  int64_t now = 0;
  platform::TMessageLoop loop{[this] { return now; }};
};

TEST(MessageLoop, TimerTicksEveryIntervalAndRestartsWhenReEnabled) {
  TLoopFixture f;
  platform::TTimer timer(f.loop);
  std::vector<int64_t> ticks;
  timer.SetInterval(30000);
  timer.OnTimer = [&](platform::TTimer& t) {
    ticks.push_back(f.now);
    // The service's tick: off while it works (here: 5 s), then on again.
    t.SetEnabled(false);
    f.now += 5000;
    t.SetEnabled(true);
  };
  EXPECT_EQ(f.loop.ProcessDue(0), -1);  // disabled: nothing due, ever
  timer.SetEnabled(true);
  EXPECT_EQ(f.loop.ProcessDue(29999), 1);
  EXPECT_TRUE(ticks.empty());
  f.now = 30000;
  f.loop.ProcessDue(f.now);
  EXPECT_EQ(ticks, std::vector<int64_t>{30000});
  // Next tick one full interval after the handler's end (35000).
  EXPECT_EQ(f.loop.ProcessDue(64999), 1);
  f.now = 65000;
  f.loop.ProcessDue(f.now);
  EXPECT_EQ(ticks, (std::vector<int64_t>{30000, 65000}));
  timer.SetEnabled(false);
  EXPECT_EQ(f.loop.ProcessDue(1000000), -1);
  EXPECT_EQ(ticks.size(), 2u);
}

TEST(MessageLoop, HandlerExceptionGoesToTheHandlerAndTheLoopGoesOn) {
  TLoopFixture f;
  platform::TTimer timer(f.loop);
  timer.SetInterval(10);
  int calls = 0;
  timer.OnTimer = [&](platform::TTimer&) {
    ++calls;
    throw platform::EInOutError("tick failed");
  };
  std::vector<std::string> errors;
  f.loop.SetExceptionHandler([&](const std::exception& e) { errors.push_back(e.what()); });
  timer.SetEnabled(true);
  f.loop.ProcessDue(10);
  f.loop.ProcessDue(20);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(errors, (std::vector<std::string>{"tick failed", "tick failed"}));
}

class ServiceAppTest : public ::testing::Test {
 protected:
  struct TResult {
    int status;
    std::string out, err;
  };
  TResult RunWith(std::vector<std::string> args, bool systemd = true) {
    std::vector<char*> argv;
    std::string program = "Purgewaysvr";
    argv.push_back(program.data());
    for (std::string& a : args) argv.push_back(a.data());
    platform::TServiceInstallOptions options;
    options.unitFolder = temp.path();
    options.programPath = "/opt/pur geway/Purgewaysvr";
    options.systemdRunning = [systemd] { return systemd; };
    options.reloadDaemon = [this](std::string&) {
      ++reloads;
      return true;
    };
    std::ostringstream out, err;
    int status;
    {
      platform::TServiceApplication app(static_cast<int>(argv.size()), argv.data(), options, out,
                                        err);
      auto module = std::make_unique<platform::TService>();
      module->Name = "purgewayservice";
      module->DisplayName = "Purgeway";
      module->OnStart = [this](platform::TService&, bool&) { ++starts; };
      app.AddService(std::move(module));
      status = app.Run();
    }
    return {status, out.str(), err.str()};
  }
  std::string Unit() const { return temp.file("purgewayservice.service"); }

  testsupport::TempDir temp;
  int reloads = 0;
  int starts = 0;
};

TEST_F(ServiceAppTest, InstallAndUninstallSwitches) {
  const std::string kUnit =
      "[Unit]\nDescription=Purgeway\n\n[Service]\nType=simple\n"
      "ExecStart=\"/opt/pur geway/Purgewaysvr\"\nUser=root\n";
  struct {
    std::vector<std::string> args;
    bool systemd;
    int status;
    const char* out;
    const char* err;  // start of stderr
    bool unitAfter;
    int reloads;
  } cases[] = {
      {{"-INSTALL"}, true, 0, "Service installed successfully\n", "", true, 1},
      {{"/install", "/silent"}, true, 0, "", "", true, 1},
      {{"-Install"}, false, 0, "Service installed successfully\n", "", true, 0},
      {{"-UNINSTALL"}, true, 0, "Service uninstalled successfully\n", "", false, 1},
      {{"/uninstall", "-SILENT"},
       true,
       1,
       "",
       "Service \"purgewayservice\" failed to uninstall with error: \"The specified service does "
       "not exist as an installed service.\"",
       false,
       0},
  };
  for (const auto& c : cases) {
    std::string title;
    for (const std::string& a : c.args) title += a + " ";
    SCOPED_TRACE(title);
    // Uninstalling finds the unit the row before it installed, except in the failure row.
    if (strcasecmp(c.args[0].c_str() + 1, "uninstall") == 0 && c.status == 0)
      testsupport::WriteFileBytes(Unit(), kUnit);
    reloads = 0;
    TResult r = RunWith(c.args, c.systemd);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_EQ(std::filesystem::exists(Unit()), c.unitAfter);
    if (c.unitAfter) {
      EXPECT_EQ(testsupport::ReadFileBytes(Unit()), kUnit);
    }
    EXPECT_EQ(reloads, c.reloads);
    EXPECT_EQ(starts, 0);
    std::filesystem::remove(Unit());
  }
}

TEST_F(ServiceAppTest, InstallingTwiceFailsEvenWhenSilent) {
  ASSERT_EQ(RunWith({"-install"}).status, 0);
  TResult r = RunWith({"-install", "-silent"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
}

TEST(ServiceRun, StopRequestEndsTheLoopAndRunsTheDestroyHandler) {
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  std::vector<std::string> events;
  int status;
  {
    platform::TServiceApplication app(1, argv);
    auto module = std::make_unique<platform::TService>();
    module->OnStart = [&](platform::TService&, bool&) {
      events.push_back("start");
      // The stop comes while the main loop delivers a message.
      platform::TMessageLoop::Main().Post([&] {
        events.push_back("tick");
        app.Terminate();
      });
    };
    module->OnDestroy = [&](platform::TService&) { events.push_back("destroy"); };
    app.AddService(std::move(module));
    status = app.Run();
    events.push_back("returned");
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(events, (std::vector<std::string>{"start", "tick", "returned", "destroy"}));
}

TEST(ServiceRun, FailedStartGoesToTheEventLogAndExitsWithOne) {
  std::vector<std::string> entries;
  platform::SetEventLogSink([&](platform::TEventType type, const std::string& message) {
    EXPECT_EQ(type, platform::TEventType::Error);
    entries.push_back(message);
  });
  char program[] = "Purgewaysvr";
  char* argv[] = {program};
  int status;
  {
    platform::TServiceApplication app(1, argv);
    auto module = std::make_unique<platform::TService>();
    module->OnStart = [](platform::TService&, bool&) {
      throw platform::EFOpenError("Cannot open file \"x\". Permission denied");
    };
    app.AddService(std::move(module));
    status = app.Run();
  }
  platform::SetEventLogSink(nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(entries, std::vector<std::string>{
                         "Service failed on start: Cannot open file \"x\". Permission denied"});
}

}  // namespace
}  // namespace servicetest
