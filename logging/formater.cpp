/*
 * Maps log levels and categories to and from their lowercase names, matching the given text
 * without regard to case.
 */
#include "logging/formater.h"

#include <array>
#include <utility>

#include "platform/text/strings.h"

namespace nxLogging {
namespace {

// A name's position in this array is its category's enum value; convertToCategory and
// convertCategoryToString both index by it.
const std::array<const char*, 11> kCategoryNames = {
    "none",     "options",   "running", "calculating", "fastrunning", "startup",
    "shutdown", "reference", "com",     "dcom",        "plugin"};

}  // namespace

TNxLoggerLevel TNxLogFormater::convertToLevel(const std::string& aString) {
  // Several names share one level, so "finest" reads as NXLL_TRACE but is written back as "trace".
  static const std::pair<const char*, TNxLoggerLevel> kNames[] = {
      {"trace", NXLL_TRACE},   {"finest", NXLL_TRACE},    {"debug", NXLL_DEBUG},
      {"info", NXLL_INFO},     {"warn", NXLL_WARN},       {"warning", NXLL_WARN},
      {"error", NXLL_ERROR},   {"exception", NXLL_ERROR}, {"fatal", NXLL_FATAL},
      {"critical", NXLL_FATAL}};
  const std::string text = platform::LowerCase(aString);
  for (const auto& [name, level] : kNames)
    if (text == name) return level;
  // Any unknown name, the empty one included, counts as fatal.
  return NXLL_FATAL;
}

std::string TNxLogFormater::convertLevelToString(TNxLoggerLevel aLevel, bool isException) {
  switch (aLevel) {
    case NXLL_TRACE:
      return "trace";
    case NXLL_DEBUG:
      return "debug";
    case NXLL_INFO:
      return "info";
    case NXLL_WARN:
      return "warn";
    case NXLL_ERROR:
      return isException ? "exception" : "error";
    case NXLL_FATAL:
      return "fatal";
  }
  // Reached only for a value outside the switch's cases.
  return "fatal";
}

TNxLoggerCategory TNxLogFormater::convertToCategory(const std::string& aString) {
  const std::string text = platform::LowerCase(aString);
  // Starting at 1 leaves "none" to the fallback, which gives the same NXLCAT_NONE as any unknown
  // text.
  for (size_t i = 1; i < kCategoryNames.size(); ++i)
    if (text == kCategoryNames[i]) return static_cast<TNxLoggerCategory>(i);
  return NXLCAT_NONE;
}

std::string TNxLogFormater::convertCategoryToString(TNxLoggerCategory aCategory) {
  return aCategory < kCategoryNames.size() ? kCategoryNames[aCategory] : kCategoryNames[0];
}

}  // namespace nxLogging
