/*
 * Collects the names in the settings file that the schema does not know, each once per process.
 * Note walks the sections in file order and notes an unknown section as a whole or, in a section
 * whose keys are names, each unknown key. fNoted drops repeats, compared as the file compares
 * text; fPending holds the escaped names until Take swaps them out and leaves it empty.
 */
#include "service/unknown_settings.h"

#include "platform/settings/settings_schema.h"
#include "platform/text/escape_text.h"

namespace schema = platform::settings_schema;

void TUnknownSettings::Note(const platform::TMemIniFile& ini) {
  const auto note = [this](const std::string& name) {
    // The repeat check uses the raw name; only a newly noted name is escaped and queued.
    if (fNoted.insert(name).second) fPending.push_back(platform::EscapeControlChars(name));
  };
  platform::TStringList sections;
  ini.ReadSections(sections);
  for (int s = 0; s < sections.Count(); ++s) {
    const std::string& section = sections[s];
    // A repeated header: lookups, and so this check, see the first only.
    if (sections.IndexOf(section) < s) continue;
    if (!schema::IsKnownSection(section)) {
      note("[" + section + "]");
      continue;
    }
    if (!schema::HasNamedKeys(section)) continue;
    platform::TStringList lines;
    ini.ReadSectionValues(section, lines);
    for (int i = 0; i < lines.Count(); ++i) {
      // A line without "=" sets nothing either; it is its own name.
      const std::string name = lines[i].find('=') == std::string::npos ? lines[i] : lines.Names(i);
      if (!schema::IsKnownKey(section, name)) note("[" + section + "] " + name);
    }
  }
}

std::vector<std::string> TUnknownSettings::Take() {
  std::vector<std::string> taken;
  taken.swap(fPending);
  return taken;
}
