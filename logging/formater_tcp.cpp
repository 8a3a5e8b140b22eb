/*
 * Writes a message as the thirteen-field line sent to a log server, optionally followed by an id
 * and hex bytes, and parses such lines back. format builds every field through one lambda that
 * picks escaping or Base64, then joins them with "|". parse rebuilds the message from the first
 * twelve fields. The machine and extra parsers call parseMessage or parseMessageBase64 first, then
 * split the same text again to read fields 12 to 14. fMachineIdent is the only member that changes
 * after construction, and format reads it for the last field.
 */
#include "logging/formater_tcp.h"

#include "logging/line_fields.h"
#include "platform/dates/date_time_format.h"
#include "platform/dates/date_time_parse.h"
#include "platform/rtl/exceptions.h"
#include "platform/text/int_text.h"
#include "platform/text/strings.h"

namespace nxLogging {

namespace {

// Replaces every occurrence, with case taken into account.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  return platform::StringReplace(text, from, to, /*all=*/true, /*ignoreCase=*/false);
}

// A line break inside a field would end the line on the wire and pair every
// later line with the wrong reply, so every plain text field carries its line
// breaks in the escaped form the stack trace has always used.
std::string EscapeLineBreaks(const std::string& text) {
  return ReplaceAll(ReplaceAll(WithoutPipes(text), "\n", "~#10~"), "\r", "~#13~");
}

std::string UnescapeLineBreaks(const std::string& text) {
  return ReplaceAll(ReplaceAll(text, "~#10~", "\n"), "~#13~", "\r");
}

std::string ExceptionClassOf(const TNxLoggerMessage& aMessage) {
  // A message with a live exception names its class. Otherwise the class name stored on the
  // message is used, so a message built by parse writes back the class it was read with.
  if (aMessage.LogException()) return platform::ExceptionClassName(*aMessage.LogException());
  return aMessage.LogExceptionClassName();
}

// Example: a line L, id 7 and bytes 0x0A 0xFF give "L|7|0AFF". No bytes give "L|7|", whose
// trailing "|" makes no field 14 on parsing, so parseExtra then keeps the caller's extra bytes.
std::string JoinExtra(const std::string& line, int64_t id, const TBytes& bytes) {
  return line + "|" + std::to_string(id) + "|" +
         (bytes.empty() ? std::string() : convertBytesToString(bytes));
}

}  // namespace

TNxLogFormaterTCP::TNxLogFormaterTCP() { initLoggerFormatSettings(fFormatSettings); }

std::vector<std::string> TNxLogFormaterTCP::splitFields(const std::string& aText) {
  return SplitFields(aText);
}

std::string TNxLogFormaterTCP::format(const TNxLoggerMessage& aMessage, bool aBase64) const {
  // Every text field that could hold a "|" or a line break is made safe,
  // category and machine ident included, so a receiver always finds 13 fields
  // on one line.
  auto text = [aBase64](const std::string& s) {
    return aBase64 ? encodeBase64(s) : EscapeLineBreaks(s);
  };
  // Indexes 0 to 12 here are the indexes parse and withMachineIdent read. The stack trace is
  // escaped before Base64 encoding, which is why parse unescapes it after decoding.
  std::string fields[13] = {
      text(aMessage.ApplicationId()),
      platform::FormatDateTime("", aMessage.LogTimestamp(), fFormatSettings),
      convertLevelToString(aMessage.LogLevel(), aMessage.LogException() != nullptr),
      text(aMessage.LogModule()),
      text(aMessage.LogMessage()),
      text(aMessage.LogCategory()),
      EscapeLineBreaks(aMessage.Language()),  // never Base64, as receivers expect it plain
      text(ExceptionClassOf(aMessage)),
      aBase64 ? encodeBase64(EscapeLineBreaks(aMessage.StackTrace()))
              : EscapeLineBreaks(aMessage.StackTrace()),
      text(aMessage.InstanceId()),
      text(aMessage.LogUser()),
      text(aMessage.ThreadId()),
      text(fMachineIdent),
  };
  // The fields are joined with no trailing separator. An empty machine ident still ends the line
  // in "|", which splitFields drops, so a receiver finds 12 fields and an empty ident either way.
  std::string line = fields[0];
  for (int i = 1; i < 13; ++i) line += "|" + fields[i];
  return line;
}

std::string TNxLogFormaterTCP::formatMessage(const TNxLoggerMessage& aMessage) {
  return format(aMessage, false);
}

std::string TNxLogFormaterTCP::formatMessageBase64(const TNxLoggerMessage& aMessage) {
  return format(aMessage, true);
}

std::string TNxLogFormaterTCP::formatMessageExtra(const TNxLoggerMessage& aMessage,
                                                  int64_t aExtraDataId, const TBytes& aExtraData) {
  return JoinExtra(formatMessage(aMessage), aExtraDataId, aExtraData);
}

std::string TNxLogFormaterTCP::formatMessageExtraBase64(const TNxLoggerMessage& aMessage,
                                                        int64_t aExtraDataId,
                                                        const TBytes& aExtraData) {
  return JoinExtra(formatMessageBase64(aMessage), aExtraDataId, aExtraData);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parse(const std::string& aMessageText,
                                                           bool aBase64) const {
  std::vector<std::string> f = splitFields(aMessageText);
  // Nine fields reach the stack trace. Instance id, user and thread id (9 to 11) may be missing
  // and then read as empty. An empty text splits into no fields and fails here.
  if (f.size() < 9) return nullptr;
  platform::TDateTime timestamp;
  if (!_TryStrToDateTime(f[1], timestamp, fFormatSettings)) return nullptr;

  auto text = [&](size_t i) {
    if (i >= f.size()) return std::string();
    return aBase64 ? decodeBase64(f[i]) : UnescapeLineBreaks(f[i]);
  };
  std::string exceptionClass = text(7);
  // The stack trace carries its line breaks escaped in both forms.
  std::string stackTrace = UnescapeLineBreaks(aBase64 ? decodeBase64(f[8]) : f[8]);
  std::string language = UnescapeLineBreaks(f[6]);
  // The level is read undecoded from f[2], because format writes the level name plain in both
  // forms.
  auto message = std::make_unique<TNxLoggerMessage>(
      text(0), f.size() > 9 ? text(9) : "", f.size() > 10 ? text(10) : "", convertToLevel(f[2]),
      text(3), text(4), text(5), language, f.size() > 11 ? text(11) : "", nullptr);
  message->setTimestamp(timestamp);
  // The message gets no exception object (nullptr above), so the class name is kept as text, and
  // ExceptionClassOf falls back to it when the message is formatted again.
  message->setLanguage(language);
  message->setExceptionClassName(exceptionClass);
  message->setStackTrace(stackTrace);
  return message;
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseMessage(const std::string& aMessageText) {
  return parse(aMessageText, false);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseMessageBase64(
    const std::string& aMessageText) {
  return parse(aMessageText, true);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseMessageMachine(
    const std::string& aMessageText, std::string& ResMachineIdent) {
  // Cleared first, so a line that fails to parse or has no field 12 leaves the ident empty.
  ResMachineIdent.clear();
  return withMachineIdent(parseMessage(aMessageText), aMessageText, false, ResMachineIdent);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseMessageMachineBase64(
    const std::string& aMessageText, std::string& ResMachineIdent) {
  ResMachineIdent.clear();
  return withMachineIdent(parseMessageBase64(aMessageText), aMessageText, true, ResMachineIdent);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::withMachineIdent(
    std::unique_ptr<TNxLoggerMessage> aMessage, const std::string& aMessageText, bool aBase64,
    std::string& ResMachineIdent) const {
  if (!aMessage) return aMessage;
  // The text is split a second time, because parse returns only the message.
  std::vector<std::string> f = splitFields(aMessageText);
  if (f.size() > 12) ResMachineIdent = aBase64 ? decodeBase64(f[12]) : UnescapeLineBreaks(f[12]);
  return aMessage;
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseExtra(const std::string& aMessageText,
                                                                bool aBase64,
                                                                std::string& ResMachineIdent,
                                                                int64_t& ResExtraID,
                                                                TBytes& ResExtra) {
  std::string machine;
  auto message = aBase64 ? parseMessageMachineBase64(aMessageText, machine)
                         : parseMessageMachine(aMessageText, machine);
  // These start from the caller's values, so an absent field 13 or 14 leaves them unchanged.
  int64_t id = ResExtraID;
  TBytes extra = ResExtra;
  if (message) {
    std::vector<std::string> f = splitFields(aMessageText);
    if (f.size() > 13 && !platform::TryDecimalToInt64(f[13], id)) id = 0;
    if (f.size() > 14) extra = convertStringToBytes(f[14]);  // raises before any result is set
  }
  // The results are written only after every step that can raise, so an odd-length hex field
  // leaves all three untouched. On a failed parse the ident is emptied, and the id and bytes keep
  // the caller's values.
  ResMachineIdent = machine;
  ResExtraID = id;
  ResExtra = std::move(extra);
  return message;
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseMessageMachineExtra(
    const std::string& aMessageText, std::string& ResMachineIdent, int64_t& ResExtraID,
    TBytes& ResExtra) {
  return parseExtra(aMessageText, false, ResMachineIdent, ResExtraID, ResExtra);
}

std::unique_ptr<TNxLoggerMessage> TNxLogFormaterTCP::parseMessageMachineExtraBase64(
    const std::string& aMessageText, std::string& ResMachineIdent, int64_t& ResExtraID,
    TBytes& ResExtra) {
  return parseExtra(aMessageText, true, ResMachineIdent, ResExtraID, ResExtra);
}

}  // namespace nxLogging
