#pragma once
// Dates and times as text under a regional settings record. Pure functions
// of their arguments, safe from any thread; the overloads without a record
// use the process-wide one (FormatSettings(), platform/dates/locale_formats.h).
#include <string>

#include "platform/dates/datetime.h"
#include "platform/dates/format_settings.h"
#include "platform/dates/locale_formats.h"

namespace platform {

// Delphi-style format strings: yyyy yy m mm mmm mmmm (month, or minutes right
// after h/hh) d dd ddd dddd h hh n nn s ss z zzz AM/PM "/" (date separator)
// ":" (time separator), quoted text; the empty format is the general form:
// short date, then a blank and the long time unless the time is 00:00:00.000.
// A value outside years 1..9999 (rounded to the millisecond; not a number
// and the infinities too) prints zeros: year 0, month 1, day 0, 00:00:00.000,
// so the general form of it is "0000.01.00" under "yyyy.MM.dd".
std::string FormatDateTime(const std::string& format, TDateTime value,
                           const TFormatSettings& settings);
std::string FormatDateTime(const std::string& format, TDateTime value);

// The short date format ("ddddd").
std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string DateToStr(TDateTime value);

}  // namespace platform
