#pragma once
// The service framework: a service module (TService) and the application that
// installs, removes or runs it (TServiceApplication).
//
// Run without INSTALL/UNINSTALL serves the module in the foreground, as a
// systemd Type=simple service: the main thread pumps TMessageLoop::Main()
// (timer ticks), a service thread runs OnStart and then waits for a stop
// request (SIGTERM, SIGINT or Terminate). A stop lets the tick that is being
// delivered finish. When OnStart raises, the event log gets
// "Service failed on start: <message>" and Run returns 1. An exception that
// escapes a tick goes to the event log as an error entry and the loop goes on.
//
// INSTALL/UNINSTALL (after "-" or "/", any letter case, optionally with
// SILENT) write or remove the systemd unit <Name>.service and reload systemd
// when it runs; the outcome goes to `out` (success, unless SILENT) or `err`
// (failure, always), and Run returns 0 or 1.
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class TStartType { stBoot, stSystem, stAuto, stManual, stDisabled };

class TService {
 public:
  virtual ~TService() = default;

  std::string Name;                              // internal name: the unit's file name
  std::string DisplayName;                       // the unit's Description=
  std::string ServiceStartName = "localsystem";  // the account; localsystem is root
  TStartType StartType = TStartType::stManual;   // manual: the unit has no [Install]

  // Runs in the service thread with `started` true. Leaving it false, or
  // raising, stops the service.
  std::function<void(TService& sender, bool& started)> OnStart;
  // Runs in the main thread when the application frees the module, before
  // the module's members are destroyed.
  std::function<void(TService& sender)> OnDestroy;
};

// Where and how INSTALL/UNINSTALL register the unit; tests point them at a
// temporary folder and fake the systemd check and the reload.
struct TServiceInstallOptions {
  std::string unitFolder = "/etc/systemd/system/";
  std::function<bool()> systemdRunning;                 // default: /run/systemd/system exists
  std::function<bool(std::string& error)> reloadDaemon;  // default: systemctl daemon-reload
  std::string programPath;                              // default: this program's own path
};

class TServiceApplication {
 public:
  TServiceApplication(int argc, char** argv, TServiceInstallOptions options = {},
                      std::ostream& out = std::cout, std::ostream& err = std::cerr);
  // Frees the modules, each after its OnDestroy.
  ~TServiceApplication();
  TServiceApplication(const TServiceApplication&) = delete;
  TServiceApplication& operator=(const TServiceApplication&) = delete;

  bool DelayInitialize = false;  // run Initialize in the service thread
  bool Installing() const { return fInstall || fUninstall; }
  void Initialize() { fInitialized = true; }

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
  void ServiceThread(int signalFd);

  TServiceInstallOptions fOptions;
  std::ostream& fOut;
  std::ostream& fErr;
  bool fInstall = false;
  bool fUninstall = false;
  bool fSilent = false;
  bool fInitialized = false;
  int fWakeFd[2] = {-1, -1};
  int fExitCode = 0;
  std::vector<std::unique_ptr<TService>> fServices;
};

// The systemd unit text for `service` running `programPath`.
std::string ServiceUnitText(const TService& service, const std::string& programPath);

}  // namespace platform
