#pragma once
// The service application (TServiceApplication): reads the command line,
// then installs or removes the modules' systemd units (service_install.h) or
// serves the modules in the foreground, as a systemd Type=simple service.
//
// Serving: a service thread runs each module's OnStart; the main thread
// waits for it and then pumps TMessageLoop::Main() (timer ticks) until a stop
// request: SIGTERM, SIGINT or Terminate, and SIGHUP while the program has a
// controlling terminal (the terminal was closed). Without one (as under
// systemd, or after setsid) SIGHUP asks for the settings to be read again:
// once the start handlers are done, each module's OnReload runs in the main
// thread, between ticks, and the service goes on. Signals that come while a
// reload waits to run (behind a long tick) make that one reload, not one
// each. A stop lets the tick that is being delivered finish; then the
// modules are freed, each after its OnDestroy. A stop that comes while
// OnStart still runs is honoured too: no tick runs, and when OnStart has not
// returned StartStopWaitMs later the program ends at once (ExitNow) with
// status 1. When OnStart raises, the event log gets "Service failed on
// start: <message>" and Run returns 1. An exception that escapes a tick goes
// to the event log and the loop goes on; one that repeats unchanged tick
// after tick is reported once, and again when it changes or after a tick
// that did not fail.
//
// Command line (service_command_line.h): HELP prints the usage on `out`,
// VERSION the version, both returning 0; an unknown argument prints an error
// and the usage on `err` and returns 2, touching nothing. INSTALL/UNINSTALL
// report success (and each link to the unit that UNINSTALL removed) on `out`
// unless SILENT, and failure on `err` (always), returning 0 or 1; INSTALL
// over an existing unit also says how to upgrade and how to reinstall.
#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/service/service_command_line.h"
#include "platform/service/service_install.h"
#include "platform/service/service_module.h"

namespace platform {

class TServiceApplication {
 public:
  TServiceApplication(int argc, char** argv, TServiceInstallOptions options = {},
                      std::ostream& out = std::cout, std::ostream& err = std::cerr);
  // Frees the modules, each after its OnDestroy.
  ~TServiceApplication();
  TServiceApplication(const TServiceApplication&) = delete;
  TServiceApplication& operator=(const TServiceApplication&) = delete;

  bool DelayInitialize = false;  // run Initialize in the service thread
  bool Installing() const {
    return fCommand.action == TServiceCommandLine::Install ||
           fCommand.action == TServiceCommandLine::Uninstall;
  }
  void Initialize() { fInitialized = true; }

  // How long a stop request waits for an OnStart that has not returned, and
  // how the program then ends (default: _exit). Tests replace both.
  int StartStopWaitMs = 10000;
  std::function<void(int status)> ExitNow;
  // Whether the program has a controlling terminal, asked once when Run
  // starts serving (default: /dev/tty can be opened). Tests replace it.
  std::function<bool()> HasControllingTerminal;

  // Creates a module owned by the application and stores it in `reference`.
  template <class T>
  void CreateForm(T*& reference) {
    auto module = std::make_unique<T>();
    reference = module.get();
    fServices.push_back(std::move(module));
  }
  void AddService(std::unique_ptr<TService> module) { fServices.push_back(std::move(module)); }

  // Main thread. Returns the program's exit status.
  int Run();
  // Any thread: a stop request, as SIGTERM is.
  void Terminate();

 private:
  int InstallServices(bool install);
  int Serve();
  // Service thread: the start handlers, then the wait for a stop request;
  // a signal on `reloadFd` meanwhile posts the modules' OnReload.
  void ServiceThread(int signalFd, int reloadFd);
  // Main thread: each module's OnReload.
  void Reload();
  // Main thread: true when a stop request came before (or with) the end of
  // the start handlers.
  bool WaitForStart(int signalFd);

  TServiceInstallOptions fOptions;
  std::ostream& fOut;
  std::ostream& fErr;
  std::string fProgram;  // the name the program was run as
  TServiceCommandLine fCommand;
  bool fInitialized = false;
  int fWakeFd[2] = {-1, -1};     // written by Terminate: a stop request
  int fStartedFd[2] = {-1, -1};  // written when the start handlers are done
  std::atomic<int> fExitCode{0};
  std::atomic<bool> fReloadPosted{false};  // a reload is posted and has not begun
  // Held while serving: a reload posted to the main loop runs only while it
  // lives, so one left in the loop never reaches freed modules.
  std::shared_ptr<int> fServing;
  std::vector<std::unique_ptr<TService>> fServices;
};

}  // namespace platform
