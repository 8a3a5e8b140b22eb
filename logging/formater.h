#pragma once
// TNxLogFormater: the abstract formatter that turns a message into one line
// and reads a line back, plus the fixed names of levels and categories.
// Formatters keep no state that changes after construction, so one may be
// used from several threads at once.
#include <memory>
#include <string>

#include "logging/logger_message.h"
#include "platform/rtl/persistent.h"

namespace nxLogging {

class TNxLogFormater : public platform::TPersistent {
 public:
  // One line for aMessage, without line end.
  virtual std::string formatMessage(const TNxLoggerMessage& aMessage) = 0;
  // A new message read from a line, owned by the caller; an empty pointer
  // when the text is no readable line. Never raises.
  virtual std::unique_ptr<TNxLoggerMessage> parseMessage(const std::string& aMessageText) = 0;
  // The line in the formatter's Base64 form.
  virtual std::string formatMessageBase64(const TNxLoggerMessage& aMessage) = 0;
  // As parseMessage, for a line in the Base64 form.
  virtual std::unique_ptr<TNxLoggerMessage> parseMessageBase64(const std::string& aMessageText) = 0;

  std::string ClassName() const override { return "TNxLogFormater"; }

  // ASCII letters compared without case, no trimming: "trace"/"finest",
  // "debug", "info", "warn"/"warning", "error"/"exception", "fatal"/
  // "critical"; anything else, the empty text included, is NXLL_FATAL.
  static TNxLoggerLevel convertToLevel(const std::string& aString);
  // The level's name; NXLL_ERROR is "exception" when isException.
  static std::string convertLevelToString(TNxLoggerLevel aLevel, bool isException);
  // A category name compared without case; anything else is NXLCAT_NONE.
  static TNxLoggerCategory convertToCategory(const std::string& aString);
  static std::string convertCategoryToString(TNxLoggerCategory aCategory);
};

}  // namespace nxLogging
