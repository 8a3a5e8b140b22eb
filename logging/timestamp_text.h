#pragma once
// The log writer's date and time stamp texts in its fixed format, made with
// a few integer divisions instead of the general date formatter: they are
// on the path of every log line. The text of a day is kept per thread, so
// only the first line of a day (in each thread) decodes the date.
//
// Threads: any thread; no shared state.
#include <string>

#include "platform/dates/datetime.h"

namespace nxLogging {

// Appends "yyyy.MM.dd" of aValue's day and, unless its time of day is
// exactly 00:00:00.000, " hh:mm:ss.zzz" (milliseconds rounded as
// platform::DecodeTime rounds them): the text FormatDateTime("") gives with
// the log writer's settings, also for a value outside years 1..9999.
void AppendTimestampText(std::string& aText, platform::TDateTime aValue);

// Appends "yyyy.MM.dd" of aValue's day: the text FormatDateTime gives with
// the log writer's short date format, also outside years 1..9999.
void AppendDateText(std::string& aText, platform::TDateTime aValue);

}  // namespace nxLogging
