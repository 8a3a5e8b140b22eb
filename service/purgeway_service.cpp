// The module itself: its components, the start handler and the destroy handler.
#include "service/purgeway_service.h"

#include "platform/dates/clock.h"
#include "platform/dates/locale_formats.h"
#include "platform/files/files.h"
#include "platform/files/folder_create.h"
#include "platform/service/event_log.h"
#include "platform/service/instance_lock.h"
#include "platform/service/system_info.h"
#include "platform/settings/settings_schema.h"
#include "platform/text/escape_text.h"

namespace schema = platform::settings_schema;

Tpurgewayservice* purgewayservice = nullptr;

// Sets the service's names and handlers and arms the run interval with the timer disabled: ticks
// start only when Onstart enables it at its end, after the three lists exist.
Tpurgewayservice::Tpurgewayservice(std::string settingsFolder)
    : fSettingsFolder(std::move(settingsFolder)) {
  Name = "purgewayservice";
  DisplayName = "Purgeway";
  ServiceStartName = "localsystem";
  StartType = platform::TStartType::stManual;
  OnStart = [this](platform::TService& sender, bool& started) { Onstart(sender, started); };
  OnDestroy = [this](platform::TService& sender) { Servicedestroy(sender); };
  // Read the settings again now: a tick out of turn, the timer re-armed
  // from its end. Before the start has enabled the timer there is nothing
  // to read again.
  OnReload = [this](platform::TService&) {
    if (purgewayrun.Enabled()) timerfire(purgewayrun);
  };
  purgewayrun.SetInterval(kRunInterval);
  purgewayrun.SetEnabled(false);
  purgewayrun.OnTimer = [this](platform::TTimer& sender) { timerfire(sender); };
}

// The timer is stopped first, so no tick runs on a module whose members are being destroyed.
Tpurgewayservice::~Tpurgewayservice() { purgewayrun.SetEnabled(false); }

std::string Tpurgewayservice::GetSpecialFolder(int ASpecialFolderID) {
  return platform::GetSpecialFolder(ASpecialFolderID);
}

// Returns false only when another instance holds the lock or the lock file is refused; when the
// system cannot lock at all, the run goes on unguarded.
bool Tpurgewayservice::lockInstance(int folderFd) {
  // Used in messages only: the lock is taken through the folder's descriptor and the bare file
  // name.
  const std::string path = userdata + kLockFileName;
  platform::TInstanceLock lock = platform::TakeInstanceLock(folderFd, kLockFileName);
  switch (lock.state) {
    case platform::TInstanceLock::Taken:
      // Kept for the module's lifetime, so the lock lasts until the service ends; a pid that could
      // not be written only warns.
      fInstanceLock = std::move(lock.file);
      if (!lock.reason.empty())
        platform::LogEvent(platform::TEventType::Warning,
                           "Cannot write the pid into " + path + " (" + lock.reason + ")");
      return true;
    case platform::TInstanceLock::Held:
      platform::LogEvent(platform::TEventType::Error,
                         "Purgewaysvr is already running for " + userdata + " (pid " +
                             (lock.holder ? std::to_string(lock.holder) : "unknown") + ")");
      return false;
    case platform::TInstanceLock::Refused:
      platform::LogEvent(platform::TEventType::Error,
                         "Lock file refused: " + path + " (" + lock.reason + ")");
      return false;
    case platform::TInstanceLock::Failed:
      break;
  }
  // The system will not let the file be made or locked (a read-only
  // folder): the service still does its work, unguarded.
  platform::LogEvent(
      platform::TEventType::Warning,
      "Cannot lock " + path + " (" + lock.reason + "); a second instance would not be stopped");
  return true;
}

// Only a lock held elsewhere or refused fails the start; a refused or uncreatable settings folder
// is logged and skips the lock altogether.
void Tpurgewayservice::Onstart(platform::TService& /*Sender*/, bool& Started) {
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
  else if (!lockInstance(folder.folder.Fd())) {
    // Returns before the lists are made and the timer enabled, so this module does no work.
    Started = false;
    return;
  }
  lastrundate = platform::DateOf(platform::Now() - 1000.0);
  directorylist = std::make_unique<platform::TStringList>();
  extensionlist = std::make_unique<platform::TStringList>();
  schedulelist = std::make_unique<platform::TStringList>();
  initialrun = false;
  // The lists exist before loadallini fills them; startWork runs only when it returns true, while
  // the timer is enabled either way.
  if (loadallini()) startWork();
  saySettingsFile();
  warnUnknownSettings();
  purgewayrun.SetEnabled(true);
}

void Tpurgewayservice::startWork() {
  // Only the exact kOn value asks for a first run; otherwise initialrun keeps the false set in
  // Onstart.
  if (schedulelist->Values(schema::kKeyInitial) == schema::kOn) initialrun = true;
  // File logging is set up before this method's first writelog, so the start line and the warnings
  // that follow can go to the log file.
  if (loggingon == schema::kOn)
    Logger.initializeFileLogging("Purgeway Service", logdirectory + "/", "purgeway", 10,
                                 nxLogging::NXLFS_NEWFILES);
  writelog(Name, "info", "Purgeway Service Started");
  warnMissingLocale();
  warnNotRoot();
  fStarted = true;
}

void Tpurgewayservice::warnNotRoot() {
  // As root nothing is said; otherwise the warning names the uid the service runs as.
  if (platform::IsSuperUser()) return;
  const std::string uid = "uid " + std::to_string(platform::GetProcessUserId());
  writelog(Name, "warn",
           "Not running as root but as " + uid + ": only files that " + uid +
               " may delete are deleted, and a service running as root on these settings is "
               "not kept out");
}

void Tpurgewayservice::warnMissingLocale() {
  const std::string missing = platform::MissingProcessLocale();
  if (missing.empty()) return;
  // The message names the date format and time separator currently in force, which is how dates
  // will be read.
  const platform::TFormatSettings& fs = platform::FormatSettings();
  writelog(Name, "warn",
           "Locale \"" + platform::EscapeControlChars(missing) +
               "\" is not installed; dates are read as " + fs.ShortDateFormat + " and times as hh" +
               fs.TimeSeparator + "nn");
}

void Tpurgewayservice::Servicedestroy(platform::TService& /*Sender*/) {
  // The lists are freed here; the instance lock is held by a member and is let go only when the
  // module itself is destroyed.
  directorylist.reset();
  extensionlist.reset();
  schedulelist.reset();
  writelog(Name, "info", "Purgeway Service Stopped");
}
