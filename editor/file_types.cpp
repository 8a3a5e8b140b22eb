#include "editor/file_types.h"

#include "editor/settings_store.h"
#include "platform/strings.h"

namespace editor {

std::string FileTypeEntryText(const std::string& typed) {
  std::string entry = platform::Trim(typed);
  if (!entry.empty() && entry.front() == '.') entry = platform::Trim(entry.substr(1));
  return entry;
}

int LowestFreeFileTypeNumber(const platform::TMemIniFile& ini) {
  int number = 1;
  while (ini.ValueExists(SectionFileTypes, std::to_string(number))) ++number;
  return number;
}

bool AddFileType(platform::TMemIniFile& ini, const std::string& entry,
                 platform::TStringList& lines) {
  ini.ReadSectionValues(SectionFileTypes, lines);
  for (int i = 0; i < lines.Count(); ++i)
    if (lines.ValueFromIndex(i) == entry) return false;
  const std::string key = std::to_string(LowestFreeFileTypeNumber(ini));
  ini.WriteString(SectionFileTypes, key, entry);
  lines.Add(key + "=" + entry);
  return true;
}

void RewriteFileTypes(platform::TMemIniFile& ini, const std::vector<std::string>& rows) {
  ini.EraseSection(SectionFileTypes);
  for (size_t i = 0; i < rows.size(); ++i)
    ini.WriteString(SectionFileTypes, std::to_string(i + 1), rows[i]);
}

std::vector<std::string> FileTypeValues(const platform::TStringList& lines) {
  std::vector<std::string> values;
  for (int i = 0; i < lines.Count(); ++i) values.push_back(lines.ValueFromIndex(i));
  return values;
}

}  // namespace editor
