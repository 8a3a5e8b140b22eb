#include "logging/formater_default.h"

#include <vector>

#include "logging/log_helpers.h"
#include "logging/timestamp_text.h"

namespace nxLogging {
namespace {

// Appends aField with every "|" written as "-".
void AppendEscaped(std::string& aLine, const std::string& aField) {
  size_t at = aLine.size();
  aLine += aField;
  while ((at = aLine.find('|', at)) != std::string::npos) aLine[at++] = '-';
}

// Splits at every separator; a separator at the very end gives no empty
// last field, so "a|b|" is two fields and "" none.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t pos = text.find(sep, start);
    if (pos == std::string::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
    if (start == text.size()) break;
  }
  return parts;
}

}  // namespace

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
      AppendEscaped(line, s);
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
  AppendEscaped(line, aMessage.getLanguage());
  line += '|';
  AppendEscaped(line, aMessage.getThreadId());
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterDefault::parse(const std::string& aMessageText,
                                                               bool aBase64) const {
  const std::vector<std::string> fields = Split(aMessageText, '|');
  if (fields.size() < 4) return nullptr;

  platform::TDateTime timestamp = 0;
  if (!_TryStrToDateTime(fields[1], timestamp, fFormatSettings)) return nullptr;

  const std::vector<std::string> levelParts = Split(fields[2], '.');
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
