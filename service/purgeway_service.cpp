// The module itself: its components, the start handler and the destroy handler.
#include "service/purgeway_service.h"

#include "platform/clock.h"
#include "platform/escape_text.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/folder_create.h"
#include "platform/locale_formats.h"
#include "platform/settings_schema.h"
#include "platform/system_info.h"

namespace schema = platform::settings_schema;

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
                 ? schema::SettingsFolderFrom(GetSpecialFolder(platform::CSIDL_COMMON_APPDATA))
                 : fSettingsFolder;
  // Start goes on without the folder (empty settings), but the operator
  // must learn why nothing happens.
  const platform::TTrustedFolder folder = platform::CreateTrustedFolder(userdata, 0755);
  if (folder.refused)
    platform::LogEvent(platform::TEventType::Error,
                       "Settings folder refused: " + userdata + " (" + folder.reason + ")");
  else if (!folder.folder.Valid())
    platform::LogEvent(platform::TEventType::Error,
                       "Cannot create the settings folder \"" + userdata + "\": " + folder.reason +
                           (platform::IsSuperUser() ? "" : " (the service must run as root)"));
  lastrundate = platform::DateOf(platform::Now() - 1000.0);
  directorylist = std::make_unique<platform::TStringList>();
  extensionlist = std::make_unique<platform::TStringList>();
  schedulelist = std::make_unique<platform::TStringList>();
  initialrun = false;
  loadallini();
  if (schedulelist->Values(schema::kKeyInitial) == schema::kOn) initialrun = true;
  if (loggingon == schema::kOn)
    Logger.initializeFileLogging("Purgeway Service", logdirectory + "/", "purgeway", 10,
                                 nxLogging::NXLFS_NEWFILES);
  writelog(Name, "info", "Purgeway Service Started");
  warnMissingLocale();
  warnUnknownSettings();
  purgewayrun.SetEnabled(true);
}

void Tpurgewayservice::warnMissingLocale() {
  const std::string missing = platform::MissingProcessLocale();
  if (missing.empty()) return;
  const platform::TFormatSettings& fs = platform::FormatSettings();
  writelog(Name, "warn",
           "Locale \"" + platform::EscapeControlChars(missing) +
               "\" is not installed; dates are read as " + fs.ShortDateFormat + " and times as hh" +
               fs.TimeSeparator + "nn");
}

void Tpurgewayservice::Servicedestroy(platform::TService& /*Sender*/) {
  directorylist.reset();
  extensionlist.reset();
  schedulelist.reset();
  writelog(Name, "info", "Purgeway Service Stopped");
}
