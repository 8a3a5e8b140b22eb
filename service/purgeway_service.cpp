// The module itself: its components, the start handler and the destroy handler.
#include "service/purgeway_service.h"

#include <sys/stat.h>

#include "platform/clock.h"
#include "platform/files.h"

Tpurgewayservice* purgewayservice = nullptr;

Tpurgewayservice::Tpurgewayservice(std::string settingsFolder)
    : fSettingsFolder(std::move(settingsFolder)) {
  Name = "purgewayservice";
  DisplayName = "Purgeway";
  ServiceStartName = "localsystem";
  StartType = platform::TStartType::stManual;
  OnStart = [this](platform::TService& sender, bool& started) { Onstart(sender, started); };
  OnDestroy = [this](platform::TService& sender) { Servicedestroy(sender); };
  purgewayrun.SetInterval(kRunInterval);
  purgewayrun.SetEnabled(false);
  purgewayrun.OnTimer = [this](platform::TTimer& sender) { timerfire(sender); };
}

Tpurgewayservice::~Tpurgewayservice() { purgewayrun.SetEnabled(false); }

std::string Tpurgewayservice::GetSpecialFolder(int ASpecialFolderID) {
  return platform::GetSpecialFolder(ASpecialFolderID);
}

void Tpurgewayservice::Onstart(platform::TService& /*Sender*/, bool& /*Started*/) {
  userdata = fSettingsFolder.empty()
                 ? GetSpecialFolder(platform::CSIDL_COMMON_APPDATA) + "Purgeway/"
                 : fSettingsFolder;
  try {
    bool existed = platform::DirectoryExists(userdata);
    // A new settings folder must not be writable by others whatever the
    // umask, or the service would refuse its own settings file.
    if (platform::ForceDirectories(userdata) && !existed) chmod(userdata.c_str(), 0755);
  } catch (const std::exception&) {
    // Start goes on with the path as formed.
  }
  lastrundate = platform::DateOf(platform::Now() - 1000.0);
  directorylist = std::make_unique<platform::TStringList>();
  extensionlist = std::make_unique<platform::TStringList>();
  schedulelist = std::make_unique<platform::TStringList>();
  initialrun = false;
  loadallini();
  if (schedulelist->Values("initial") == "1") initialrun = true;
  if (loggingon == "1")
    Logger.initializeFileLogging("Purgeway Service", logdirectory + "/", "purgeway", 10,
                                 nxLogging::NXLFS_NEWFILES);
  writelog(Name, "info", "Purgeway Service Started");
  purgewayrun.SetEnabled(true);
}

void Tpurgewayservice::Servicedestroy(platform::TService& /*Sender*/) {
  directorylist.reset();
  extensionlist.reset();
  schedulelist.reset();
  writelog(Name, "info", "Purgeway Service Stopped");
}
