/*
 * Edits the file-extensions section of the in-memory settings. Typed text is trimmed and loses one
 * leading dot. A new entry goes under the lowest unused number key and is refused if already
 * present, or the whole section is rewritten as keys 1 to n from a list of rows.
 */
#include "editor/file_types.h"

#include "platform/settings/settings_schema.h"
#include "platform/text/strings.h"

namespace schema = platform::settings_schema;

namespace editor {

// " .log " becomes ".log" and then "log"; ". log" also becomes "log".
std::string FileTypeEntryText(const std::string& typed) {
  std::string entry = platform::Trim(typed);
  if (!entry.empty() && entry.front() == '.') entry = platform::Trim(entry.substr(1));
  return entry;
}

// Keys 1, 2 and 4 give 3, so gaps fill first; an empty section gives 1.
int LowestFreeFileTypeNumber(const platform::TMemIniFile& ini) {
  int number = 1;
  while (ini.ValueExists(schema::kSectionFileExtensions, std::to_string(number))) ++number;
  return number;
}

bool AddFileType(platform::TMemIniFile& ini, const std::string& entry,
                 platform::TStringList& lines) {
  // `lines` is refilled from the ini and then gets the new "key=entry" appended, so it matches the
  // section without another read. The match is exact: "log" and "LOG" differ.
  ini.ReadSectionValues(schema::kSectionFileExtensions, lines);
  for (int i = 0; i < lines.Count(); ++i)
    if (lines.ValueFromIndex(i) == entry) return false;
  const std::string key = std::to_string(LowestFreeFileTypeNumber(ini));
  ini.WriteString(schema::kSectionFileExtensions, key, entry);
  lines.Add(key + "=" + entry);
  return true;
}

void RewriteFileTypes(platform::TMemIniFile& ini, const std::vector<std::string>& rows) {
  // Erasing first drops old keys above rows.size() that would otherwise survive.
  ini.EraseSection(schema::kSectionFileExtensions);
  for (size_t i = 0; i < rows.size(); ++i)
    ini.WriteString(schema::kSectionFileExtensions, std::to_string(i + 1), rows[i]);
}

std::vector<std::string> FileTypeValues(const platform::TStringList& lines) {
  std::vector<std::string> values;
  for (int i = 0; i < lines.Count(); ++i) values.push_back(lines.ValueFromIndex(i));
  return values;
}

}  // namespace editor
