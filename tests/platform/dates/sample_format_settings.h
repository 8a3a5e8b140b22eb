#pragma once
// Records as a day-first (German) and a month-first (US, C locale) system
// give them, and the one the log writer sets up for itself.
#include "platform/dates/format_settings.h"

namespace platformtest {

inline platform::TFormatSettings DayFirst() {
  platform::TFormatSettings fs;
  fs.ShortDateFormat = "dd.MM.yyyy";
  fs.DateSeparator = ".";
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortTimeFormat = "hh:nn";
  fs.TimeSeparator = ":";
  fs.TimeAMString = "";
  fs.TimePMString = "";
  fs.DecimalSeparator = ",";
  return fs;
}

inline platform::TFormatSettings MonthFirst() {
  platform::TFormatSettings fs;
  fs.ShortDateFormat = "MM/dd/yy";
  fs.DateSeparator = "/";
  fs.LongTimeFormat = "hh:nn:ss AMPM";
  fs.ShortTimeFormat = "hh:nn AMPM";
  fs.TimeSeparator = ":";
  return fs;
}

inline platform::TFormatSettings LogWriter() {
  platform::TFormatSettings fs;
  fs.ShortDateFormat = "yyyy.MM.dd";
  fs.LongTimeFormat = "hh:mm:ss.zzz";
  fs.DateSeparator = ".";
  fs.TimeSeparator = ":";
  fs.DecimalSeparator = ",";
  return fs;
}

}  // namespace platformtest
