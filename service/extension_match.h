#pragma once
// Which file extensions the configured list selects. A value selects the
// extension equal to it, letter case kept, or equal to it less one leading
// "*." or "." (so "log", ".log" and "*.log" all select "log"). Nothing else
// selects: not a part of a value, not an empty extension.
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/string_list.h"

class TExtensionFilter {
 public:
  // Takes the values (text after the first "=") of `extensionlist`.
  explicit TExtensionFilter(const platform::TStringList& extensionlist);
  bool Selects(std::string_view extension) const;

 private:
  std::vector<std::string> fValues;
};

// The extension of a file name without its dot: the text after the last ".",
// empty when there is none ("README", "data.").
std::string_view FileExtension(std::string_view name);
