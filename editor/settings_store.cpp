#include "editor/settings_store.h"

namespace editor {

std::string SettingsFolderFrom(const std::string& commonAppData) {
  return commonAppData + "Purgeway/";
}

std::string DefaultLogDirectory(const std::string& settingsFolder) {
  return settingsFolder + "logs";
}

platform::TMemIniFile& TSettingsStore::Obtain() {
  if (!fIni) fIni = std::make_unique<platform::TMemIniFile>(FileName());
  return *fIni;
}

}  // namespace editor
