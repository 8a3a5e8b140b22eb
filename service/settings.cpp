// Loading the service state from the settings file, and the log routine.
#include "platform/dates/clock.h"
#include "platform/files/folder_create.h"
#include "platform/files/posix_error.h"
#include "platform/rtl/exceptions.h"
#include "platform/service/event_log.h"
#include "platform/settings/settings_schema.h"
#include "platform/settings/settings_trust.h"
#include "platform/text/ini_file.h"
#include "service/purgeway_service.h"

namespace schema = platform::settings_schema;

// The file is checked, versioned and parsed through one descriptor. When it is missing, an empty
// ini with no descriptor comes back and the watch is reset. When its version differs across the
// parse, or it changed too recently, the watch refuses it and null comes back.
std::unique_ptr<platform::TMemIniFile> Tpurgewayservice::readSettings(bool& missing) {
  const std::string path = schema::SettingsFilePath(userdata);
  // Checked and read through one descriptor: nothing can be swapped between.
  const platform::TFileHandle file = platform::OpenTrustedSettings(userdata, schema::kFileName);
  missing = !file.Valid();
  if (missing) {
    settingsWatch.Missing();
    return std::make_unique<platform::TMemIniFile>(path, -1);
  }
  platform::TFileVersion before, after;
  if (const int err = platform::FileVersionOf(file.Fd(), before))
    throw platform::FileOpenError(path, err);
  auto ini = std::make_unique<platform::TMemIniFile>(path, file.Fd());
  if (const int err = platform::FileVersionOf(file.Fd(), after))
    throw platform::FileOpenError(path, err);
  // A version change during the parse, or a file not yet quiet, lands here.
  if (!settingsWatch.Use(before, after, platform::RealNow())) return nullptr;
  return ini;
}

bool Tpurgewayservice::loadallini() {
  bool missing = false;
  std::unique_ptr<platform::TMemIniFile> ini;
  try {
    ini = readSettings(missing);
  } catch (...) {
    // A file that cannot be read leaves no directory to clean.
    directorylist->Clear();
    extensionlist->Clear();
    schedulelist->Clear();
    // Ticks stop running until a later load is used; the error still leaves to Onstart or
    // timerfire.
    fSettingsRead = false;
    throw;
  }
  // No field is touched on a refused read, so the lists, log folder and logging switch stay as the
  // last used load left them.
  if (!ini) return false;
  fSettingsRead = true;
  // A missing file still fills the state from defaults, but ticks do not run while this is set,
  // and saySettingsFile reports it.
  fSettingsMissing = missing;
  logdirectory = ini->ReadString(schema::kSectionLogging, schema::kKeyLogDir, "");
  if (logdirectory.empty()) logdirectory = schema::DefaultLogDirectory(userdata);
  // A folder refused or not made here is reported by the log writer.
  platform::CreateTrustedFolder(logdirectory, 0755);
  loggingon =
      ini->ReadString(schema::kSectionLogging, schema::kKeyLoggingOn, schema::kDefaultLoggingOn);
  ini->ReadSectionValues(schema::kSectionDirectories, *directorylist);
  ini->ReadSectionValues(schema::kSectionFileExtensions, *extensionlist);
  ini->ReadSectionValues(schema::kSectionSchedule, *schedulelist);
  unknownSettings.Note(*ini);
  fulllogging = ini->ReadString(schema::kSectionLogging, schema::kKeyFullLogging,
                                schema::kDefaultFullLogging) == schema::kOn;
  return true;
}

// Each condition's line is empty while the condition does not hold; SayOnce decides, per kind,
// whether the line is written this time.
void Tpurgewayservice::saySettingsFile() {
  const std::string path = logPath(schema::SettingsFilePath(userdata));
  const std::string missing = fSettingsMissing ? "Settings file not found: " + path : "";
  if (tickReports.SayOnce(TTickReports::kSettingsMissing, missing))
    writelog("loadallini", "error", missing);
  const std::string changing =
      settingsWatch.KeepsChanging()
          ? "Settings file keeps changing; it is used once it stands still for a second: " + path
          : "";
  if (tickReports.SayOnce(TTickReports::kSettingsChanging, changing))
    writelog("loadallini", "warn", changing);
}

void Tpurgewayservice::warnUnknownSettings() {
  for (const std::string& name : unknownSettings.Take())
    writelog("loadallini", "warn", "Unknown setting ignored: " + name);
}

void Tpurgewayservice::writelog(const std::string& proname, const std::string& logtype,
                                const std::string& msg) {
  writelog(proname, logtype, msg, msg);
}

// The stderr route comes before the loggingon test, so errors and warnings reach stderr even with
// logging off. ToStderr matches on msg, not stderrMsg, so a shortened path does not change which
// lines count as repeats.
void Tpurgewayservice::writelog(const std::string& proname, const std::string& logtype,
                                const std::string& msg, const std::string& stderrMsg) {
  // Errors and warnings also reach whoever watches the service (the terminal
  // or the journal), even with logging off; one that every tick repeats,
  // only when it first comes.
  if ((logtype == "error" || logtype == "warn") && tickReports.ToStderr(msg))
    platform::ReportOnStderr(
        logtype == "error" ? platform::TEventType::Error : platform::TEventType::Warning,
        stderrMsg);
  // Only the logger is gated here. Types are compared exactly, so "Error" or "INFO" reaches
  // neither the logger nor stderr.
  if (loggingon != schema::kOn) return;
  if (logtype == "info")
    Logger.info(proname, msg);
  else if (logtype == "error")
    Logger.error(msg);
  else if (logtype == "warn")
    Logger.warn(msg);
}
