#pragma once
// The editor's one settings object: an in-memory copy of settings.ini that
// is read from disk when it is first needed and flushed with UpdateFile
// after every change. The store owns the copy; Release() drops it without
// writing, so the next use reads the file afresh.
//
// User-interface thread only.
#include <memory>
#include <string>

#include "platform/ini_file.h"

namespace editor {

// Section and key names of the settings file.
inline constexpr const char* SectionSchedule = "schedule";
inline constexpr const char* SectionDirectories = "Directories";
inline constexpr const char* SectionFileTypes = "Fileextensions";
inline constexpr const char* SectionLogging = "Logging";

inline constexpr int DefaultDaysOld = 10;
inline constexpr int StartDateOffsetDays = 100;

// The settings folder from the common application data folder (ends in
// "/", or is empty when there is none): that folder with "Purgeway/"
// appended, so the relative "Purgeway/" when there is none.
std::string SettingsFolderFrom(const std::string& commonAppData);
// The log directory used until the user picks one: "logs" in the folder.
std::string DefaultLogDirectory(const std::string& settingsFolder);

class TSettingsStore {
 public:
  // The folder ends in "/" (or is the relative "Purgeway/").
  void SetFolder(std::string settingsFolder) { fFolder = std::move(settingsFolder); }
  const std::string& Folder() const { return fFolder; }
  std::string FileName() const { return fFolder + "settings.ini"; }

  // The copy, created on first use by reading the file (a missing file
  // gives an empty copy). When reading fails the error passes on and the
  // store stays empty, so the next call tries again.
  platform::TMemIniFile& Obtain();
  bool Holds() const { return fIni != nullptr; }
  // Frees the copy. Writes nothing.
  void Release() { fIni.reset(); }

 private:
  std::string fFolder;
  std::unique_ptr<platform::TMemIniFile> fIni;
};

}  // namespace editor
