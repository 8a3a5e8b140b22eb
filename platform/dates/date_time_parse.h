#pragma once
// Dates and times read from text under a regional settings record. Pure
// functions of their arguments (a two-digit year and a date without a year
// also depend on the clock's current year), safe from any thread; the
// overloads without a record use the process-wide one (FormatSettings(),
// platform/dates/locale_formats.h).
#include <string>

#include "platform/dates/datetime.h"
#include "platform/dates/format_settings.h"
#include "platform/dates/locale_formats.h"

namespace platform {

// Raise EConvertError "'%s' is not a valid date" / "'%s' is not a valid time".
TDateTime StrToDate(const std::string& text, const TFormatSettings& settings);
TDateTime StrToDate(const std::string& text);
TDateTime StrToTime(const std::string& text, const TFormatSettings& settings);
TDateTime StrToTime(const std::string& text);

// A date is three numbers (or day and month alone: the current year) with
// DateSeparator between them, in the order of year, month and day in
// ShortDateFormat (any of the six); blanks around the numbers are skipped.
// False, leaving `value` untouched, when the text is not one date.
bool TryStrToDate(const std::string& text, TDateTime& value, const TFormatSettings& settings);
// Hour, optionally TimeSeparator and minute, then TimeSeparator and second,
// then DecimalSeparator and milliseconds; TimeAMString/TimePMString before
// or after switch to the 12-hour clock.
bool TryStrToTime(const std::string& text, TDateTime& value, const TFormatSettings& settings);
// A date, optionally followed by blanks and a time; or a time alone.
bool TryStrToDateTime(const std::string& text, TDateTime& value, const TFormatSettings& settings);

}  // namespace platform
