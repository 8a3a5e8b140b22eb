/*
 * Writes a message as one "|"-separated line of the log file and reads such a line back, in a
 * plain and a Base64 form. The four public entry points pass a flag to format or parse. format
 * sizes a buffer and hands it to the static appendLine, which appendMessage also uses to fill a
 * caller's buffer. parse cuts the line into fields, reads the time stamp with the settings the
 * constructor fixes, and builds a new message.
 */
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
  // 128 bytes cover the short fields around the message text in the usual case, so the line seldom
  // has to grow again.
  line.reserve(128 + aMessage.getMessage().size());
  appendLine(line, aMessage, aBase64);
  return line;
}

void TNxLogFormaterDefault::appendMessage(std::string& aLine, const TNxLoggerMessage& aMessage) {
  appendLine(aLine, aMessage, false);
}

void TNxLogFormaterDefault::appendLine(std::string& line, const TNxLoggerMessage& aMessage,
                                       bool aBase64) {
  // Plain fields get each "|" turned into "-"; Base64 fields need no such step, as Base64 text
  // holds no "|".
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
  // A message with an exception writes NXLL_ERROR as "exception", which convertToLevel reads back
  // among the error names.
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

  // A level name never holds a ".", so the first one ends it and all after
  // it is the module, dots at its ends included.
  const std::string& levelField = fields[2];
  if (levelField.empty()) return nullptr;
  const size_t dot = levelField.find('.');
  const TNxLoggerLevel level = convertToLevel(levelField.substr(0, dot));
  // Example: for "info.db.pool" dot is 4, so the level is read from "info" and the module is
  // "db.pool"; a field of just "info" gives an empty module.
  std::string module = dot == std::string::npos ? std::string() : levelField.substr(dot + 1);
  // Base64 has no "." of its own, so a further one ends the module.
  if (aBase64) module = decodeBase64(module.substr(0, module.find('.')));

  // An absent field reads as empty, so a line that ends after the message text still gives a
  // message with empty instance id, user, category, language and thread id.
  auto field = [&fields](size_t i) { return i < fields.size() ? fields[i] : std::string(); };
  auto text = [aBase64](const std::string& s) { return aBase64 ? decodeBase64(s) : s; };

  auto message = std::make_unique<TNxLoggerMessage>(text(fields[0]), text(field(4)), text(field(5)),
                                                    level, module, text(fields[3]), text(field(6)),
                                                    field(7), field(8), nullptr);
  message->setTimestamp(timestamp);
  return message;
}

}  // namespace nxLogging
