#pragma once
// The rules of the "Fileextensions" section: keys "1", "2", ... each holding
// one extension without its leading dot. A new entry takes the lowest free
// number; after a deletion the entries are renumbered from 1 and the
// section, written anew, stands at the end of the file. Comparisons are
// exact (letter case included). None of these flush the file.
#include <string>
#include <vector>

#include "platform/text/ini_file.h"
#include "platform/text/string_list.h"

namespace editor {

// The text typed into the file-type box as it is stored: trimmed of
// characters up to code 32, one leading "." removed, trimmed again. May be
// empty.
std::string FileTypeEntryText(const std::string& typed);

// The lowest number from 1 on whose decimal text is no key of the section.
int LowestFreeFileTypeNumber(const platform::TMemIniFile& ini);

// Reads the section into `lines`; unless a line's value equals `entry`,
// writes `entry` under the lowest free number and appends that line to
// `lines`. Returns whether it was written.
bool AddFileType(platform::TMemIniFile& ini, const std::string& entry,
                 platform::TStringList& lines);

// Erases the section and writes `rows` under "1", "2", ... in order; no rows
// leave no section.
void RewriteFileTypes(platform::TMemIniFile& ini, const std::vector<std::string>& rows);

// The values of the section's lines, in order.
std::vector<std::string> FileTypeValues(const platform::TStringList& lines);

}  // namespace editor
