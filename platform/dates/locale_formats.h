#pragma once
// The user's regional settings record, taken from the process locale: a
// numeric short date in the field order of LC_TIME's D_FMT, one date and one
// time separator, names of months and days, AM/PM, and the number
// separators from LC_NUMERIC. A date or time written with the record reads
// back with it, in every locale.
#include <string>

#include "platform/dates/format_settings.h"

namespace platform {

// The settings of the process locale (setlocale(LC_ALL, "") + nl_langinfo).
TFormatSettings LocaleFormatSettings();

// The conversion behind LocaleFormatSettings, from strftime-style D_FMT and
// T_FMT texts; the other fields keep their defaults.
// - ShortDateFormat is numeric whatever D_FMT holds: day, month and year
//   ("d"/"dd", "M"/"MM", "yy"/"yyyy") in D_FMT's order, names of months
//   taken as numbers, names of days and other text left out, so that a date
//   written with it reads back ("%A %e %B %Y" -> "d/MM/yyyy"). D_FMT without
//   all three fields gives the C locale's "MM/dd/yy".
// - DateSeparator is the text between the first two fields (else the last
//   two) when it is one "/", "." or "-" (blanks aside), else "/"; it stands
//   between all the fields of ShortDateFormat.
// - TimeSeparator is the text between hour and minute when it is one ":" or
//   "." (blanks aside), else ":".
// - LongTimeFormat is T_FMT as it stands, text quoted; ShortTimeFormat the
//   same without its seconds. Unknown conversions are dropped.
TFormatSettings FormatSettingsFromLangInfo(const std::string& dateFormat,
                                           const std::string& timeFormat);

// Calls setlocale(LC_ALL, "") once per process (then pins LC_NUMERIC to
// "C"); every locale-dependent routine of the platform layer calls it before
// it asks the locale. Thread-safe.
void EnsureProcessLocale();

// The locale that the environment names for the process (LC_ALL, else the
// category's own variable, else LANG, as setlocale looks them up) but that
// is not installed, LC_TIME's first; empty when the process locale loaded.
// setlocale loads every category or none, so then the whole process runs in
// the C locale and reads dates as that reads them.
std::string MissingProcessLocale();

// The process-wide settings used by the conversions without a settings
// argument. Filled from LocaleFormatSettings() on first use; tests may
// assign to it. Not guarded: assign only while no other thread converts.
TFormatSettings& FormatSettings();

}  // namespace platform
