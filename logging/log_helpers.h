#pragma once
// Routines shared by the log writer's formatters, appenders and logger: the
// fixed format settings, the time stamp reader, Base64 and hex texts, and
// the computer name. None keeps state; all may run on any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dates/datetime.h"
#include "platform/dates/format_settings.h"
#include "platform/rtl/exceptions.h"

namespace nxLogging {

// Raised by convertStringToBytes for a text of odd length.
class ENxLoggingConvertError : public platform::Exception {
 public:
  using platform::Exception::Exception;
  std::string ClassName() const override { return "ENxLoggingConvertError"; }
};

using TBytes = std::vector<uint8_t>;

// Fills the log writer's fixed settings ("yyyy.MM.dd", "hh:mm:ss.zzz",
// "." between date parts, ":" between time parts, "," before decimals),
// whatever the machine's regional settings are.
void initLoggerFormatSettings(platform::TFormatSettings& FormatSettings);
// A record filled by initLoggerFormatSettings.
platform::TFormatSettings LoggerFormatSettings();

// Reads a time stamp as the formatters write it ("2017.05.02 14:30:05.250",
// or the date alone at midnight), milliseconds included. The text after the
// "." that follows the time counts as milliseconds only when it is a decimal
// integer from 0 to 999 ("$FA", "0x10", "999999" give none), so what is read
// always writes back as the same moment. Returns false when S is no readable
// date; Value is then not to be used. Never raises.
bool _TryStrToDateTime(const std::string& S, platform::TDateTime& Value,
                       const platform::TFormatSettings& FormatSettings);

// Standard Base64 (RFC 4648, "=" padding, no line breaks) of the UTF-8 bytes
// of aText, and back. decodeBase64 never raises: text that is not the
// canonical Base64 of some bytes (see platform/text/base64.h) gives the empty text.
std::string encodeBase64(const std::string& aText);
std::string decodeBase64(const std::string& EncodedText);

// Two upper-case hex digits per byte, no separators.
std::string convertBytesToString(const TBytes& aBytes);
// The bytes of a hex text (either letter case). Raises ENxLoggingConvertError
// "the string to convert is of wrong length, should be even." for an odd
// length; at the first pair that is not hex the conversion stops and the
// remaining bytes stay 0.
TBytes convertStringToBytes(const std::string& aString);

// The machine's computer name (at most 15 characters), empty when the system
// gives none.
std::string GetLocalComputerName();
// Cuts S at its first NUL character.
void StrResetLength(std::string& S);

}  // namespace nxLogging
