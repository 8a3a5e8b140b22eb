#include "logging/line_fields.h"

namespace nxLogging {

std::vector<std::string> SplitFields(const std::string& aText, char aSeparator) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < aText.size()) {
    const size_t end = aText.find(aSeparator, start);
    if (end == std::string::npos) {
      fields.push_back(aText.substr(start));
      break;
    }
    fields.push_back(aText.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

void AppendWithoutPipes(std::string& aLine, const std::string& aField) {
  size_t at = aLine.size();
  aLine += aField;
  while ((at = aLine.find('|', at)) != std::string::npos) aLine[at++] = '-';
}

std::string WithoutPipes(const std::string& aField) {
  std::string text;
  AppendWithoutPipes(text, aField);
  return text;
}

}  // namespace nxLogging
