#pragma once
// A service module (TService): the names and account a unit is written with,
// and the start and destroy handlers the runner calls. The module owns no
// thread; TServiceApplication owns the modules and calls their handlers.
#include <functional>
#include <string>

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
  // Runs in the main thread, between ticks, when the service is asked to
  // read its settings again (SIGHUP while it has no controlling terminal).
  std::function<void(TService& sender)> OnReload;
};

}  // namespace platform
