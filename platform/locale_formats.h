#pragma once
// The user's regional settings record, taken from the process locale: the
// short date format and its separator from LC_TIME's D_FMT, the time
// separator from T_FMT, names of months and days, AM/PM, and the number
// separators from LC_NUMERIC.
#include <string>

#include "platform/format_settings.h"

namespace platform {

// The settings of the process locale (setlocale(LC_ALL, "") + nl_langinfo).
TFormatSettings LocaleFormatSettings();

// The conversion behind LocaleFormatSettings: strftime-style D_FMT and T_FMT
// texts ("%m/%d/%y", "%H:%M:%S") into ShortDateFormat, DateSeparator,
// LongTimeFormat, ShortTimeFormat and TimeSeparator; the other fields keep
// their defaults. Unknown conversions are dropped.
TFormatSettings FormatSettingsFromLangInfo(const std::string& dateFormat,
                                           const std::string& timeFormat);

// Calls setlocale(LC_ALL, "") once per process (then pins LC_NUMERIC to
// "C"); every locale-dependent routine of the platform layer calls it before
// it asks the locale. Thread-safe.
void EnsureProcessLocale();

// The process-wide settings used by the conversions without a settings
// argument. Filled from LocaleFormatSettings() on first use; tests may
// assign to it. Not guarded: assign only while no other thread converts.
TFormatSettings& FormatSettings();

}  // namespace platform
