#pragma once
// Names in the settings file that neither the service nor the editor uses:
// a misspelt key ("Daly=1") or section would otherwise be ignored without a
// word. Each is said once per process, whatever later loads find, so a
// name left in the file does not come back every 30 seconds.
//
// Names are shown as "[section] key" for a key of [schedule] or [Logging]
// and "[section]" for a whole section, as written in the file (escaped).
// The lines of [Directories] and [Fileextensions] are data, never names.
//
// Threads: none of its own; one owner (the service's tick thread) uses it.
#include <set>
#include <string>
#include <vector>

#include "platform/text/ini_file.h"
#include "platform/text/strings.h"

class TUnknownSettings {
 public:
  // Notes the unknown names of `ini` that were not noted before.
  void Note(const platform::TMemIniFile& ini);
  // The names noted since the last call, in file order; each is handed out
  // once per process.
  std::vector<std::string> Take();

 private:
  struct TLess {
    bool operator()(const std::string& a, const std::string& b) const {
      return platform::CompareText(a, b) < 0;
    }
  };
  // Names as "[section] key", compared as the settings file compares them.
  std::set<std::string, TLess> fNoted;
  std::vector<std::string> fPending;
};
