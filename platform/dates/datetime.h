#pragma once
// TDateTime: days since 1899-12-30 00:00 as a double, the fraction being the
// time of day. Before that day the integer part is the (negative) day and the
// fraction's absolute value the time of day: 1899-12-29 06:00 is -1.25, not
// -0.75. Every value in the system is local wall-clock time.
//
// Calendar arithmetic goes through whole milliseconds so that 23:59:59.999
// never rounds into the next day by accident.
#include <cstdint>
#include <ctime>

namespace platform {

using TDateTime = double;

constexpr int64_t MSecsPerDay = 86400000;

// Valid for years 1..9999; out-of-range parts make the Try form return false
// and the plain form raise EConvertError.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);

void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
int DayOfWeek(TDateTime value);  // 1 = Sunday ... 7 = Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Whole milliseconds since 1899-12-30 00:00 on a straight time line (negative
// before it), rounded to the nearest one; MSecsToDateTime is the inverse.
int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(int64_t msecs);
// DateTimeToMSecs of value when, so rounded, it lies within years 1..9999
// (0001-01-01 00:00:00.000 to 9999-12-31 23:59:59.999), the range that has a
// calendar date; false for anything else, not a number and the infinities
// included.
bool TryCalendarMSecs(TDateTime value, int64_t& msecs);

TDateTime DateOf(TDateTime value);         // midnight of the value's day
TDateTime TimeOf(TDateTime value);         // the time of day alone
TDateTime TruncToMinute(TDateTime value);  // seconds and milliseconds removed
TDateTime IncMilliSecond(TDateTime value, int64_t msecs);

// Local time <-> POSIX time (through localtime_r / mktime).
TDateTime DateTimeFromTimespec(const timespec& ts);
timespec TimespecFromDateTime(TDateTime value);

}  // namespace platform
