#pragma once
// Regional settings and the conversions that depend on them: the user's short
// date format and separators come from the locale's LC_TIME; the log writer
// fills a record of its own with fixed values.
#include <array>
#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace platform {

struct TFormatSettings {
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
  int CurrencyDecimals = 2;
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ListSeparator = ",";
  std::string CurrencyString = "$";
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::array<std::string, 12> ShortMonthNames{};
  std::array<std::string, 12> LongMonthNames{};
  std::array<std::string, 7> ShortDayNames{};  // Sunday first
  std::array<std::string, 7> LongDayNames{};
  int TwoDigitYearCenturyWindow = 50;
};

// The settings of the process locale (setlocale(LC_ALL, "") + nl_langinfo):
// D_FMT gives the short date format and its separator, T_FMT the time
// separator.
TFormatSettings LocaleFormatSettings();

// The conversion behind LocaleFormatSettings: strftime-style D_FMT and T_FMT
// texts ("%m/%d/%y", "%H:%M:%S") into ShortDateFormat, DateSeparator,
// LongTimeFormat, ShortTimeFormat and TimeSeparator; the other fields keep
// their defaults. Unknown conversions are dropped.
TFormatSettings FormatSettingsFromLangInfo(const std::string& dateFormat,
                                           const std::string& timeFormat);

// Calls setlocale(LC_ALL, "") once per process; every locale-dependent
// routine of the platform layer calls it before it asks the locale.
void EnsureProcessLocale();

// The process-wide settings used by the overloads without a settings
// argument. Filled from LocaleFormatSettings() on first use; tests may
// assign to it.
TFormatSettings& FormatSettings();

// Delphi-style format strings: yyyy yy m mm mmm mmmm (month, or minutes right
// after h/hh) d dd ddd dddd h hh n nn s ss z zzz AM/PM "/" (date separator)
// ":" (time separator), quoted text; the empty format is the general form:
// short date, then a blank and the long time unless the time is 00:00:00.000.
std::string FormatDateTime(const std::string& format, TDateTime value,
                           const TFormatSettings& settings);
std::string FormatDateTime(const std::string& format, TDateTime value);

std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string DateToStr(TDateTime value);

// Raise EConvertError "'%s' is not a valid date" / "'%s' is not a valid time".
TDateTime StrToDate(const std::string& text, const TFormatSettings& settings);
TDateTime StrToDate(const std::string& text);
TDateTime StrToTime(const std::string& text, const TFormatSettings& settings);
TDateTime StrToTime(const std::string& text);
bool TryStrToDate(const std::string& text, TDateTime& value, const TFormatSettings& settings);
bool TryStrToTime(const std::string& text, TDateTime& value, const TFormatSettings& settings);
// A date, optionally followed by blanks and a time; the order of year, month
// and day follows ShortDateFormat; milliseconds only after DecimalSeparator.
bool TryStrToDateTime(const std::string& text, TDateTime& value,
                      const TFormatSettings& settings);

// Raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& text);
bool TryStrToInt(const std::string& text, int& value);
bool TryStrToInt64(const std::string& text, int64_t& value);
std::string IntToStr(int64_t value);

}  // namespace platform
