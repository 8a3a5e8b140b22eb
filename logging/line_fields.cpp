#include "logging/line_fields.h"

#include <cstdint>
#include <cstring>

namespace nxLogging {
namespace {

// Whether one of the eight bytes of aWord is "|" (a zero byte after the xor).
bool HasPipe(uint64_t aWord) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kPipes = kOnes * '|';
  const uint64_t x = aWord ^ kPipes;
  return ((x - kOnes) & ~x & (kOnes << 7)) != 0;
}

}  // namespace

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
  const size_t from = aLine.size();
  aLine += aField;
  // Eight bytes at a time: this runs for every field of every log line, and
  // a field seldom holds a "|".
  char* p = aLine.data() + from;
  char* const end = aLine.data() + aLine.size();
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (HasPipe(word))
      for (int i = 0; i < 8; ++i)
        if (p[i] == '|') p[i] = '-';
  }
  for (; p != end; ++p)
    if (*p == '|') *p = '-';
}

std::string WithoutPipes(const std::string& aField) {
  std::string text;
  AppendWithoutPipes(text, aField);
  return text;
}

}  // namespace nxLogging
