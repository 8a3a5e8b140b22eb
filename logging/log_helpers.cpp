#include "logging/log_helpers.h"

#include <openssl/evp.h>

#include "platform/date_time_parse.h"
#include "platform/int_text.h"
#include "platform/system_info.h"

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
  f.LongMonthNames = {"Januar", "Februar", "M\u00E4rz",    "April",   "Mai",      "Juni",
                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  f.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  f.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                    "Donnerstag", "Freitag", "Samstag"};
  f.TwoDigitYearCenturyWindow = 0;
}

platform::TFormatSettings LoggerFormatSettings() {
  platform::TFormatSettings f;
  initLoggerFormatSettings(f);
  return f;
}

bool _TryStrToDateTime(const std::string& S, platform::TDateTime& Value,
                       const platform::TFormatSettings& FormatSettings) {
  if (!platform::TryStrToDateTime(S, Value, FormatSettings)) return false;
  // The platform reader takes milliseconds only after the decimal separator
  // (","), while the written form has "." there: add them by hand.
  auto blank = S.find(' ');
  if (blank == std::string::npos) return true;
  auto dot = S.find('.', blank + 1);
  if (dot == std::string::npos) return true;
  int msecs = 0;
  if (!platform::TryStrToInt(S.substr(dot + 1), msecs)) msecs = 0;
  Value = platform::IncMilliSecond(Value, msecs);
  return true;
}

std::string encodeBase64(const std::string& aText) {
  if (aText.empty()) return {};
  std::string out(4 * ((aText.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(aText.data()),
                          static_cast<int>(aText.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

std::string decodeBase64(const std::string& EncodedText) {
  if (EncodedText.empty() || EncodedText.size() % 4 != 0) return {};
  // "=" may only pad the last group, once or twice.
  const size_t pad = EncodedText.size() - EncodedText.find_last_not_of('=') - 1;
  if (pad > 2 || EncodedText.find('=') < EncodedText.size() - pad) return {};
  std::string out(EncodedText.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(EncodedText.data()),
                          static_cast<int>(EncodedText.size()));
  if (n < 0) return {};
  // EVP_DecodeBlock counts the bytes that the "=" padding stands for.
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

std::string convertBytesToString(const TBytes& aBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(aBytes.size() * 2);
  for (uint8_t b : aBytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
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
  TBytes bytes(aString.size() / 2, 0);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int hi = HexValue(aString[2 * i]);
    int lo = HexValue(aString[2 * i + 1]);
    if (hi < 0 || lo < 0) break;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return bytes;
}

std::string GetLocalComputerName() {
  std::string name = platform::GetLocalComputerName();
  StrResetLength(name);
  return name;
}

void StrResetLength(std::string& S) {
  auto nul = S.find('\0');
  if (nul != std::string::npos) S.resize(nul);
}

}  // namespace nxLogging
