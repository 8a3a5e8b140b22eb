/*
 * Turns the configured extension list into exact-match values and tests a file name's extension,
 * taken after its last dot, against them with case kept.
 */
#include "service/extension_match.h"

TExtensionFilter::TExtensionFilter(const platform::TStringList& extensionlist) {
  for (int i = 0; i < extensionlist.Count(); ++i) {
    const std::string& line = extensionlist[i];
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.empty()) continue;
    fValues.push_back(value);
    // ".log" and "*.log" also add "log"; a bare "*." adds an empty value, which Selects never
    // matches.
    if (value.rfind("*.", 0) == 0)
      fValues.push_back(value.substr(2));
    else if (value[0] == '.')
      fValues.push_back(value.substr(1));
  }
}

bool TExtensionFilter::Selects(std::string_view extension) const {
  if (extension.empty()) return false;
  for (const std::string& value : fValues)
    if (value == extension) return true;
  return false;
}

std::string_view FileExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}
