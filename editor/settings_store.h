#pragma once
// The editor's one settings object: an in-memory copy of settings.ini that
// is read from disk when it is first needed and flushed with UpdateFile
// after every change. The store owns the copy; Release() drops it without
// writing, so the next use reads the file afresh.
//
// User-interface thread only.
#include <memory>
#include <string>

#include "platform/settings/settings_schema.h"
#include "platform/text/ini_file.h"

namespace editor {

// The settings file's folder and default log directory (the rules live with
// the rest of the file's schema).
using platform::settings_schema::DefaultLogDirectory;
using platform::settings_schema::SettingsFolderFrom;

class TSettingsStore {
 public:
  // The folder ends in "/" (or is the relative "Purgeway/").
  void SetFolder(std::string settingsFolder) { fFolder = std::move(settingsFolder); }
  const std::string& Folder() const { return fFolder; }
  std::string FileName() const { return platform::settings_schema::SettingsFilePath(fFolder); }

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
