#pragma once
// TNxLogFormaterDefault: the line of the log files. Nine fields joined by
// "|": application id, time stamp, level name (".module" appended when the
// message has a module), message text, instance id, user, category,
// language, thread id. A "|" inside a field is written as "-". See
// doc/log-line.md.
#include "logging/formater.h"
#include "platform/dates/format_settings.h"

namespace nxLogging {

class TNxLogFormaterDefault : public TNxLogFormater {
 public:
  TNxLogFormaterDefault();

  std::string formatMessage(const TNxLoggerMessage& aMessage) override;
  std::unique_ptr<TNxLoggerMessage> parseMessage(const std::string& aMessageText) override;
  // Application id, module, message text, instance id, user and category in
  // Base64; language and thread id escaped as in the plain line.
  std::string formatMessageBase64(const TNxLoggerMessage& aMessage) override;
  std::unique_ptr<TNxLoggerMessage> parseMessageBase64(const std::string& aMessageText) override;

  std::string ClassName() const override { return "TNxLogFormaterDefault"; }

  // Appends the plain line of aMessage (as formatMessage gives it) to aLine,
  // so a caller can reuse one buffer for every line.
  static void appendMessage(std::string& aLine, const TNxLoggerMessage& aMessage);

 private:
  static void appendLine(std::string& aLine, const TNxLoggerMessage& aMessage, bool aBase64);
  std::string format(const TNxLoggerMessage& aMessage, bool aBase64) const;
  std::unique_ptr<TNxLoggerMessage> parse(const std::string& aMessageText, bool aBase64) const;

  platform::TFormatSettings fFormatSettings;
};

}  // namespace nxLogging
