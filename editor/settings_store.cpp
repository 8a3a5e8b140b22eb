#include "editor/settings_store.h"

namespace editor {

// Reads the file on the first call only; later calls share it.
platform::TMemIniFile& TSettingsStore::Obtain() {
  if (!fIni) fIni = std::make_unique<platform::TMemIniFile>(FileName());
  return *fIni;
}

}  // namespace editor
