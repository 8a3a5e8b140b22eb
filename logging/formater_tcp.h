#pragma once
// TNxLogFormaterTCP: the line the TCP appender sends to a log server, and the
// parsers for a receiving side. Thirteen fields joined by "|" (see
// doc/tcp-log-protocol.md): application id, time stamp, level name, module,
// message text, category, language, exception class name, stack trace,
// instance id, user, thread id, machine ident. In the plain form a "|"
// inside a text field becomes "-"; in the Base64 form the free-text fields
// are Base64 of their UTF-8 bytes. Line breaks are written as "~#10~" and
// "~#13~" in every plain field (machine ident included) and, in the Base64
// form, in the stack trace and the language; the parsers turn them back, so
// a text that itself holds "~#10~" comes back with a line break there.
//
// The "extra" forms append "|", a signed 64-bit id and "|", then hex bytes.
//
// The parsers never return part of a message: a malformed line gives an
// empty pointer (only odd-length extra data raises, see below). The machine
// ident is read by formatMessage and written by setMachineIdent; the TCP
// appender does both under the logger's log lock.
#include <cstdint>
#include <memory>
#include <string>

#include "logging/formater.h"
#include "logging/log_helpers.h"
#include "platform/dates/format_settings.h"

namespace nxLogging {

class TNxLogFormaterTCP : public TNxLogFormater {
 public:
  TNxLogFormaterTCP();

  std::string formatMessage(const TNxLoggerMessage& aMessage) override;
  std::string formatMessageBase64(const TNxLoggerMessage& aMessage) override;
  // The line, "|", the id in decimal, "|", the bytes as hex (empty for none).
  std::string formatMessageExtra(const TNxLoggerMessage& aMessage, int64_t aExtraDataId,
                                 const TBytes& aExtraData);
  std::string formatMessageExtraBase64(const TNxLoggerMessage& aMessage, int64_t aExtraDataId,
                                       const TBytes& aExtraData);

  // Null for an empty text, fewer than 9 fields or an unreadable time stamp.
  // A line without thread id gets the parsing thread's id.
  std::unique_ptr<TNxLoggerMessage> parseMessage(const std::string& aMessageText) override;
  std::unique_ptr<TNxLoggerMessage> parseMessageBase64(const std::string& aMessageText) override;
  // ResMachineIdent: field 12 when present, else empty.
  std::unique_ptr<TNxLoggerMessage> parseMessageMachine(const std::string& aMessageText,
                                                        std::string& ResMachineIdent);
  std::unique_ptr<TNxLoggerMessage> parseMessageMachineBase64(const std::string& aMessageText,
                                                              std::string& ResMachineIdent);
  // Also field 13 as ResExtraID (0 when it is no signed decimal number, so
  // "$10" and "0x10" give 0) and field 14 as
  // ResExtra; each keeps the caller's value when its field is absent.
  // Raises ENxLoggingConvertError "the string to convert is of wrong length,
  // should be even." for odd-length extra data; no result variable is
  // changed then.
  std::unique_ptr<TNxLoggerMessage> parseMessageMachineExtra(const std::string& aMessageText,
                                                             std::string& ResMachineIdent,
                                                             int64_t& ResExtraID, TBytes& ResExtra);
  std::unique_ptr<TNxLoggerMessage> parseMessageMachineExtraBase64(const std::string& aMessageText,
                                                                   std::string& ResMachineIdent,
                                                                   int64_t& ResExtraID,
                                                                   TBytes& ResExtra);

  const std::string& MachineIdent() const { return fMachineIdent; }
  void setMachineIdent(const std::string& aValue) { fMachineIdent = aValue; }

  std::string ClassName() const override { return "TNxLogFormaterTCP"; }

  // Cut at every "|"; an empty text has no fields and a trailing "|" adds no
  // empty last field.
  static std::vector<std::string> splitFields(const std::string& aText);

 private:
  std::string format(const TNxLoggerMessage& aMessage, bool aBase64) const;
  std::unique_ptr<TNxLoggerMessage> parse(const std::string& aMessageText, bool aBase64) const;
  // Field 12 of the line into ResMachineIdent when aMessage was parsed from it.
  std::unique_ptr<TNxLoggerMessage> withMachineIdent(std::unique_ptr<TNxLoggerMessage> aMessage,
                                                     const std::string& aMessageText, bool aBase64,
                                                     std::string& ResMachineIdent) const;
  std::unique_ptr<TNxLoggerMessage> parseExtra(const std::string& aMessageText, bool aBase64,
                                               std::string& ResMachineIdent, int64_t& ResExtraID,
                                               TBytes& ResExtra);

  platform::TFormatSettings fFormatSettings;
  std::string fMachineIdent;
};

}  // namespace nxLogging
