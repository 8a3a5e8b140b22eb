// Loading the service state from the settings file, and the log routine.
#include "platform/event_log.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/settings_trust.h"
#include "service/purgeway_service.h"

void Tpurgewayservice::loadallini() {
  directorylist->Clear();
  extensionlist->Clear();
  schedulelist->Clear();
  // Checked and read through one descriptor: nothing can be swapped between.
  const platform::TFileHandle file = platform::OpenTrustedSettings(userdata, "settings.ini");
  platform::TMemIniFile ini(userdata + "settings.ini", file.Fd());
  logdirectory = ini.ReadString("Logging", "Dir", "");
  if (logdirectory.empty()) logdirectory = userdata + "logs";
  try {
    platform::ForceDirectories(logdirectory);
  } catch (const std::exception&) {
    // The log writer tries again on every write.
  }
  loggingon = ini.ReadString("Logging", "loggingon", "1");
  ini.ReadSectionValues("Directories", *directorylist);
  ini.ReadSectionValues("Fileextensions", *extensionlist);
  ini.ReadSectionValues("schedule", *schedulelist);
  fulllogging = ini.ReadString("Logging", "fulllogging", "0") == "1";
}

void Tpurgewayservice::writelog(const std::string& proname, const std::string& logtype,
                                const std::string& msg) {
  // Errors and warnings also reach whoever watches the service (the terminal
  // or the journal), even with logging off.
  if (logtype == "error" || logtype == "warn")
    platform::ReportOnStderr(
        logtype == "error" ? platform::TEventType::Error : platform::TEventType::Warning, msg);
  if (loggingon != "1") return;
  if (logtype == "info")
    Logger.info(proname, msg);
  else if (logtype == "error")
    Logger.error(msg);
  else if (logtype == "warn")
    Logger.warn(msg);
}
