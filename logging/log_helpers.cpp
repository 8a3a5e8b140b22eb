/*
 * Holds the routines the formatters share. These are the fixed settings each formatter copies into
 * its own record, and a time stamp reader that adds the milliseconds the platform reader leaves
 * out. They also include Base64 wrappers that turn failure into empty text, hex conversion of
 * extra data, and the computer name cut at its first NUL.
 */
#include "logging/log_helpers.h"

#include "platform/dates/date_time_parse.h"
#include "platform/service/system_info.h"
#include "platform/text/base64.h"
#include "platform/text/int_text.h"
#include "platform/text/strings.h"

namespace nxLogging {

void initLoggerFormatSettings(platform::TFormatSettings& FormatSettings) {
  auto& f = FormatSettings;
  f.CurrencyFormat = 3;
  f.NegCurrFormat = 8;
  f.ThousandSeparator = ".";
  f.DecimalSeparator = ",";
  f.CurrencyDecimals = 2;
  f.DateSeparator = ".";
  f.TimeSeparator = ":";
  f.ListSeparator = ";";
  f.CurrencyString = "\u20AC";
  f.ShortDateFormat = "yyyy.MM.dd";
  f.LongDateFormat = "dddd, d. MMMM yyyy";
  f.TimeAMString = "";
  f.TimePMString = "";
  f.ShortTimeFormat = "hh:mm";
  f.LongTimeFormat = "hh:mm:ss.zzz";
  f.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                       "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  f.LongMonthNames = {"Januar", "Februar", "M\u00E4rz", "April",   "Mai",      "Juni",
                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  f.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  f.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                    "Donnerstag", "Freitag", "Samstag"};
  f.TwoDigitYearCenturyWindow = 0;
}

// Returns a fresh record by value, so a caller may change it without touching any formatter's
// settings.
platform::TFormatSettings LoggerFormatSettings() {
  platform::TFormatSettings f;
  initLoggerFormatSettings(f);
  return f;
}

bool _TryStrToDateTime(const std::string& S, platform::TDateTime& Value,
                       const platform::TFormatSettings& FormatSettings) {
  if (!platform::TryStrToDateTime(S, Value, FormatSettings)) return false;
  // The platform reader takes milliseconds only after the decimal separator
  // (","), while the written form has "." there: add them by hand. Only a
  // count of 0 to 999 is one; anything else counts as none, so the time
  // stamp stays within its second and writes back as it was read.
  auto blank = S.find(' ');
  // A text without a blank is a date alone and keeps the midnight value the platform read.
  if (blank == std::string::npos) return true;
  // The search starts after the blank because the date part has "." separators of its own.
  // Example: "2017.05.02 14:30:05.250" has its blank at index 10 and the dot at index 19, so "250"
  // adds 250 milliseconds.
  auto dot = S.find('.', blank + 1);
  if (dot == std::string::npos) return true;
  int64_t msecs = 0;
  if (!platform::TryDecimalToInt64(S.substr(dot + 1), msecs) || msecs < 0 || msecs > 999) msecs = 0;
  Value = platform::IncMilliSecond(Value, msecs);
  return true;
}

std::string encodeBase64(const std::string& aText) { return platform::EncodeBase64(aText); }

std::string decodeBase64(const std::string& EncodedText) {
  std::string bytes;
  // A field that is not valid Base64 decodes to empty text, so the parsers still build a message,
  // with that field empty.
  return platform::TryDecodeBase64(EncodedText, bytes) ? bytes : std::string();
}

std::string convertBytesToString(const TBytes& aBytes) {
  return platform::BytesToHex(aBytes.data(), aBytes.size());
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

TBytes convertStringToBytes(const std::string& aString) {
  if (aString.size() % 2 != 0)
    throw ENxLoggingConvertError("the string to convert is of wrong length, should be even.");
  // The bytes start at 0, so a pair that stops the loop leaves that byte and every later one 0:
  // "0AzZ10" gives 0A 00 00.
  TBytes bytes(aString.size() / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexValue(aString[2 * i]);
    int lo = HexValue(aString[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    // The high digit times 16 plus the low one: "7f" gives 7 * 16 + 15 = 127.
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return bytes;
}

std::string GetLocalComputerName() {
  std::string name = platform::GetLocalComputerName();
  // Everything from the first NUL on is dropped, so only the characters before it remain.
  StrResetLength(name);
  return name;
}

void StrResetLength(std::string& S) {
  auto nul = S.find('\0');
  if (nul != std::string::npos) S.resize(nul);
}

}  // namespace nxLogging
