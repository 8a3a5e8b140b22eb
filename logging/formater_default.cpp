#include "logging/formater_default.h"

#include <vector>

#include "logging/line_fields.h"
#include "logging/log_helpers.h"
#include "logging/timestamp_text.h"

namespace nxLogging {

TNxLogFormaterDefault::TNxLogFormaterDefault() { initLoggerFormatSettings(fFormatSettings); }

std::string TNxLogFormaterDefault::formatMessage(const TNxLoggerMessage& aMessage) {
  return format(aMessage, false);
}

std::string TNxLogFormaterDefault::formatMessageBase64(const TNxLoggerMessage& aMessage) {
  return format(aMessage, true);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterDefault::parseMessage(
    const std::string& aMessageText) {
  return parse(aMessageText, false);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterDefault::parseMessageBase64(
    const std::string& aMessageText) {
  return parse(aMessageText, true);
}

std::string TNxLogFormaterDefault::format(const TNxLoggerMessage& aMessage, bool aBase64) const {
  std::string line;
  line.reserve(128 + aMessage.getMessage().size());
  appendLine(line, aMessage, aBase64);
  return line;
}

void TNxLogFormaterDefault::appendMessage(std::string& aLine, const TNxLoggerMessage& aMessage) {
  appendLine(aLine, aMessage, false);
}

void TNxLogFormaterDefault::appendLine(std::string& line, const TNxLoggerMessage& aMessage,
                                       bool aBase64) {
  auto text = [&line, aBase64](const std::string& s) {
    if (aBase64)
      line += encodeBase64(s);
    else
      AppendWithoutPipes(line, s);
  };
  text(aMessage.getApplicationId());
  line += '|';
  AppendTimestampText(line, aMessage.getTimestamp());
  line += '|';
  line += convertLevelToString(aMessage.getLevel(), aMessage.getException() != nullptr);
  if (!aMessage.getModule().empty()) {
    line += '.';
    text(aMessage.getModule());
  }
  line += '|';
  text(aMessage.getMessage());
  line += '|';
  text(aMessage.getInstanceId());
  line += '|';
  text(aMessage.getLogUser());
  line += '|';
  text(aMessage.getCategory());
  line += '|';
  AppendWithoutPipes(line, aMessage.getLanguage());
  line += '|';
  AppendWithoutPipes(line, aMessage.getThreadId());
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterDefault::parse(const std::string& aMessageText,
                                                               bool aBase64) const {
  const std::vector<std::string> fields = SplitFields(aMessageText);
  if (fields.size() < 4) return nullptr;

  platform::TDateTime timestamp = 0;
  if (!_TryStrToDateTime(fields[1], timestamp, fFormatSettings)) return nullptr;

  const std::vector<std::string> levelParts = SplitFields(fields[2], '.');
  if (levelParts.empty()) return nullptr;
  const TNxLoggerLevel level = convertToLevel(levelParts[0]);
  std::string module;
  if (aBase64) {
    // Base64 has no "." of its own, so only the second part can be the module.
    if (levelParts.size() > 1) module = decodeBase64(levelParts[1]);
  } else {
    for (size_t i = 1; i < levelParts.size(); ++i) {
      if (i > 1) module += '.';
      module += levelParts[i];
    }
  }

  auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  auto text = [aBase64](const std::string& s) { return aBase64 ? decodeBase64(s) : s; };

  auto message = std::make_unique<TNxLoggerMessage>(text(fields[0]), text(field(4)), text(field(5)),
                                                    level, module, text(fields[3]), text(field(6)),
                                                    field(7), field(8), nullptr);
  message->setTimestamp(timestamp);
  return message;
}

}  // namespace nxLogging
