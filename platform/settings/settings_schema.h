#pragma once
// The settings file, the one contract between the editor (which writes it)
// and the cleanup service (which reads it every tick): where it lies, its
// section and key names and the defaults each program fills in. Both programs
// take every name from here, so they cannot drift apart.
//
// Names are spelled exactly as the editor writes them into the file. Readers
// match names without regard to letter case (platform/text/ini_file.h,
// platform/text/string_list.h), so the same spellings serve every lookup.
//
// Constants and pure functions only: no state, callable from any thread.
#include <string>

#include "platform/text/strings.h"

namespace platform::settings_schema {

// ---- Place ------------------------------------------------------------------

// The settings folder inside the common application data folder.
inline constexpr const char* kFolderName = "Purgeway/";
// The settings file inside the settings folder.
inline constexpr const char* kFileName = "settings.ini";
// The log folder inside the settings folder, used until the user picks one.
inline constexpr const char* kLogFolderName = "logs";

// ---- Sections ---------------------------------------------------------------

inline constexpr const char* kSectionSchedule = "schedule";
// Lines "<full directory path>=1" (with the subtree) or "=0" (the directory alone).
inline constexpr const char* kSectionDirectories = "Directories";
// Lines "1=<extension>", "2=...", without the leading dot.
inline constexpr const char* kSectionFileExtensions = "Fileextensions";
inline constexpr const char* kSectionLogging = "Logging";

// ---- Keys of kSectionSchedule -------------------------------------------------

// The three period switches; the editor keeps exactly one of them on.
inline constexpr const char* kKeyHourly = "Hourly";
inline constexpr const char* kKeyDaily = "Daily";
inline constexpr const char* kKeyMonthly = "Monthly";
// kOn switches the age filter off (written with the period switches).
inline constexpr const char* kKeySkipDaysOld = "skipdaysold";
// The start date, in the short date format of the editor user's locale.
inline constexpr const char* kKeyDate = "Date";
// The time of day, in kTimeFormat.
inline constexpr const char* kKeyTime = "Time";
// kOn: one run when the service starts.
inline constexpr const char* kKeyInitial = "initial";
// The minimum age of a file, in whole days.
inline constexpr const char* kKeyDaysOld = "daysold";

// ---- Keys of kSectionLogging ------------------------------------------------

// The log directory, a full path.
inline constexpr const char* kKeyLogDir = "dir";
inline constexpr const char* kKeyLoggingOn = "loggingon";
inline constexpr const char* kKeyFullLogging = "fulllogging";

// ---- Values and defaults ----------------------------------------------------

// A switch is stored as one of these.
inline constexpr const char* kOn = "1";
inline constexpr const char* kOff = "0";
inline std::string FlagValue(bool on) { return on ? kOn : kOff; }

// The format of kKeyTime's value (platform/dates/date_time_format.h).
inline constexpr const char* kTimeFormat = "hh:nn";

// The editor's days box when kKeyDaysOld is absent (it then writes it).
inline constexpr int kDefaultDaysOld = 10;
// The editor's first start date: today plus this many days.
inline constexpr int kStartDateOffsetDays = 100;
// The service's minimum age when kKeyDaysOld cannot be read.
inline constexpr int kFallbackDaysOld = 100;
// The service's start date when kKeyDate cannot be parsed: now plus this many
// days, so no scheduled run is ever due.
inline constexpr double kUnreadableStartDateOffsetDays = 100.0;
// The service's values when the Logging keys are absent.
inline constexpr const char* kDefaultLoggingOn = kOn;
inline constexpr const char* kDefaultFullLogging = kOff;

// ---- Names in use ------------------------------------------------------------

// Whether one of the programs uses a section of this name, matched as the
// settings file matches names (SameText).
inline bool IsKnownSection(const std::string& section) {
  for (const char* known :
       {kSectionSchedule, kSectionDirectories, kSectionFileExtensions, kSectionLogging})
    if (SameText(section, known)) return true;
  return false;
}
// Whether the lines of `section` are settings by name. The lines of
// kSectionDirectories and kSectionFileExtensions are data (paths, numbers).
inline bool HasNamedKeys(const std::string& section) {
  return SameText(section, kSectionSchedule) || SameText(section, kSectionLogging);
}
// Whether one of the programs uses the key `key` of `section`.
inline bool IsKnownKey(const std::string& section, const std::string& key) {
  if (SameText(section, kSectionSchedule)) {
    for (const char* known : {kKeyHourly, kKeyDaily, kKeyMonthly, kKeySkipDaysOld, kKeyDate,
                              kKeyTime, kKeyInitial, kKeyDaysOld})
      if (SameText(key, known)) return true;
  } else if (SameText(section, kSectionLogging)) {
    for (const char* known : {kKeyLogDir, kKeyLoggingOn, kKeyFullLogging})
      if (SameText(key, known)) return true;
  }
  return false;
}

// ---- Paths ------------------------------------------------------------------

// The settings folder from the common application data folder (which ends in
// "/", or is empty when there is none): so "Purgeway/", relative, when empty.
inline std::string SettingsFolderFrom(const std::string& commonAppData) {
  return commonAppData + kFolderName;
}
// The settings file's path in `settingsFolder` (which ends in "/").
inline std::string SettingsFilePath(const std::string& settingsFolder) {
  return settingsFolder + kFileName;
}
// The default log directory in `settingsFolder`, without trailing "/".
inline std::string DefaultLogDirectory(const std::string& settingsFolder) {
  return settingsFolder + kLogFolderName;
}

}  // namespace platform::settings_schema
