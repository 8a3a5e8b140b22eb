#include "logging/formater.h"

#include <array>
#include <utility>

namespace nxLogging {
namespace {

// Only ASCII letters change case; other bytes (UTF-8 included) stay as they are.
std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

const std::array<const char*, 11> kCategoryNames = {
    "none",    "options",  "running",   "calculating", "fastrunning", "startup",
    "shutdown", "reference", "com",      "dcom",        "plugin"};

}  // namespace

TNxLoggerLevel TNxLogFormater::convertToLevel(const std::string& aString) {
  static const std::pair<const char*, TNxLoggerLevel> kNames[] = {
      {"trace", NXLL_TRACE}, {"finest", NXLL_TRACE},    {"debug", NXLL_DEBUG},
      {"info", NXLL_INFO},   {"warn", NXLL_WARN},       {"warning", NXLL_WARN},
      {"error", NXLL_ERROR}, {"exception", NXLL_ERROR}, {"fatal", NXLL_FATAL},
      {"critical", NXLL_FATAL}};
  const std::string text = AsciiLower(aString);
  for (const auto& [name, level] : kNames)
    if (text == name) return level;
  return NXLL_FATAL;
}

std::string TNxLogFormater::convertLevelToString(TNxLoggerLevel aLevel, bool isException) {
  switch (aLevel) {
    case NXLL_TRACE: return "trace";
    case NXLL_DEBUG: return "debug";
    case NXLL_INFO: return "info";
    case NXLL_WARN: return "warn";
    case NXLL_ERROR: return isException ? "exception" : "error";
    case NXLL_FATAL: return "fatal";
  }
  return "fatal";
}

TNxLoggerCategory TNxLogFormater::convertToCategory(const std::string& aString) {
  const std::string text = AsciiLower(aString);
  for (size_t i = 1; i < kCategoryNames.size(); ++i)
    if (text == kCategoryNames[i]) return static_cast<TNxLoggerCategory>(i);
  return NXLCAT_NONE;
}

std::string TNxLogFormater::convertCategoryToString(TNxLoggerCategory aCategory) {
  return aCategory < kCategoryNames.size() ? kCategoryNames[aCategory] : kCategoryNames[0];
}

}  // namespace nxLogging
