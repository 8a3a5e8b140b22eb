/*
 * Converts between calendar dates and times and TDateTime by way of a day count from 0001-01-01 in
 * the proleptic Gregorian calendar and whole milliseconds. DateTimeToMSecs puts a double on a
 * straight millisecond line, FloorDiv splits that line into day and time of day, and
 * MSecsToDateTime builds the double back. Decoding, DayOfWeek, DateOf, TimeOf and the increments
 * all go through that pair. The timespec conversions use the C library's local time.
 */
#include "platform/dates/datetime.h"

#include <cmath>
#include <string>

#include "platform/rtl/exceptions.h"

namespace platform {
namespace {

// Days from 0001-01-01 to 1899-12-30.
constexpr int64_t kDaysTo1899 = 693593;

int64_t DaysFromCivil(int y, int m, int d) {
  // Days since 0001-01-01 in the proleptic Gregorian calendar.
  int64_t days = 0;
  int64_t yy = y - 1;
  days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  static const int kCum[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // m must be 1..12 to index kCum. For 1900-03-01: yy=1899 gives 693135+474-18+4=693595, plus 59,
  // plus 0 because 1900 is not a leap year, which is 693654, or TDateTime 61.
  days += kCum[m - 1] + (m > 2 && IsLeapYear(y) ? 1 : 0) + d - 1;
  return days;
}

void CivilFromDays(int64_t days, int& y, int& m, int& d) {
  // days since 0001-01-01 -> y/m/d
  int64_t n = days;
  // A 400-year cycle is 146097 days, a century 36524, a four-year span 1461 and a year 365.
  int64_t y400 = n / 146097;
  n %= 146097;
  int64_t y100 = n / 36524;
  // The last day of a leap cycle would give 4. For days 1460 (0004-12-31), y1=4 is clamped to 3,
  // leaving n=365, which walks to December 31.
  if (y100 == 4) y100 = 3;
  n -= y100 * 36524;
  int64_t y4 = n / 1461;
  n %= 1461;
  int64_t y1 = n / 365;
  if (y1 == 4) y1 = 3;
  n -= y1 * 365;
  y = static_cast<int>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
  m = 1;
  while (true) {
    int dim = DaysInMonth(y, m);
    if (n < dim) break;
    n -= dim;
    ++m;
  }
  d = static_cast<int>(n) + 1;
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // This rounds toward negative infinity where C++ division truncates: FloorDiv(-1, 86400000) is
  // -1, not 0. b must not be zero.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  result = static_cast<double>(DaysFromCivil(year, month, day) - kDaysTo1899);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The largest count, 86399999, fits in int. 06:00 gives 21600000/86400000=0.25.
  result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
           static_cast<double>(MSecsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, msec, r))
    throw EConvertError("Invalid argument to time encode");
  return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  // Adding on the millisecond line keeps the time on the right side of zero. 1899-12-29 06:00 is
  // -86400000+21600000=-64800000, which comes back as -1.25.
  return MSecsToDateTime(DateTimeToMSecs(EncodeDate(year, month, day)) +
                         DateTimeToMSecs(EncodeTime(hour, minute, second, msec)));
}

int64_t DateTimeToMSecs(TDateTime value) {
  if (value >= 0)
    return static_cast<int64_t>(std::llround(value * static_cast<double>(MSecsPerDay)));
  // Before 1899-12-30 the integer part is the day and the fraction, counted
  // away from zero, the time of day: -1.25 is 1899-12-29 06:00.
  const double day = std::trunc(value);
  return static_cast<int64_t>(day) * MSecsPerDay +
         static_cast<int64_t>(std::llround((day - value) * static_cast<double>(MSecsPerDay)));
}

bool TryCalendarMSecs(TDateTime value, int64_t& msecs) {
  constexpr int64_t kFirstDay = -kDaysTo1899;  // 0001-01-01
  constexpr int64_t kLastDay = 2958465;        // 9999-12-31
  // A first look at the value keeps the rounding below from overflowing.
  if (!(value > kFirstDay - 2 && value < kLastDay + 2)) return false;
  msecs = DateTimeToMSecs(value);
  const int64_t day = FloorDiv(msecs, MSecsPerDay);
  return day >= kFirstDay && day <= kLastDay;
}

TDateTime MSecsToDateTime(int64_t msecs) {
  // Whole days and the time of day are put together separately so that the
  // day part stays exact; the time goes on the day's side of zero.
  int64_t days = FloorDiv(msecs, MSecsPerDay);
  double time = static_cast<double>(msecs - days * MSecsPerDay) / static_cast<double>(MSecsPerDay);
  // -64800000 gives days=-1 and time 0.25, so the result is -1.25.
  return static_cast<double>(days) + (days < 0 ? -time : time);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t days = FloorDiv(DateTimeToMSecs(value), MSecsPerDay);
  CivilFromDays(days + kDaysTo1899, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int64_t ms = DateTimeToMSecs(value);
  // Floor division keeps t in 0..86399999, even for negative values. 45296789 decodes to
  // 12:34:56.789.
  int64_t t = ms - FloorDiv(ms, MSecsPerDay) * MSecsPerDay;
  msec = static_cast<int>(t % 1000);
  t /= 1000;
  second = static_cast<int>(t % 60);
  t /= 60;
  minute = static_cast<int>(t % 60);
  hour = static_cast<int>(t / 60);
}

int DayOfWeek(TDateTime value) {
  // 1899-12-30 was a Saturday.
  int64_t days = FloorDiv(DateTimeToMSecs(value), MSecsPerDay);
  // Day 0 gives 6, which is 7 (Saturday); day -1 gives 5, which is 6 (Friday).
  int64_t r = (days + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime DateOf(TDateTime value) {
  // DateOf(-1.25) is -1.0, and TimeOf(-1.25) is 0.25.
  return static_cast<double>(FloorDiv(DateTimeToMSecs(value), MSecsPerDay));
}

TDateTime TimeOf(TDateTime value) {
  int64_t ms = DateTimeToMSecs(value);
  return MSecsToDateTime(ms - FloorDiv(ms, MSecsPerDay) * MSecsPerDay);
}

TDateTime TruncToMinute(TDateTime value) {
  int64_t ms = DateTimeToMSecs(value);
  // Flooring on the straight line trims toward the earlier minute before 1899-12-30 as well.
  return MSecsToDateTime(FloorDiv(ms, 60000) * 60000);
}

TDateTime IncMilliSecond(TDateTime value, int64_t msecs) {
  return MSecsToDateTime(DateTimeToMSecs(value) + msecs);
}

TDateTime DateTimeFromTimespec(const timespec& ts) {
  struct tm tmv {};
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &tmv);
  // EncodeDate raises EConvertError when the local year falls outside 1..9999.
  TDateTime day = EncodeDate(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
  // A leap second (tm_sec 60) is folded into 59.
  int sec = tmv.tm_sec > 59 ? 59 : tmv.tm_sec;
  int64_t ms = ((static_cast<int64_t>(tmv.tm_hour) * 60 + tmv.tm_min) * 60 + sec) * 1000 +
               ts.tv_nsec / 1000000;
  return MSecsToDateTime(DateTimeToMSecs(day) + ms);
}

timespec TimespecFromDateTime(TDateTime value) {
  int y, m, d, h, n, s, ms;
  DecodeDate(value, y, m, d);
  DecodeTime(value, h, n, s, ms);
  struct tm tmv {};
  tmv.tm_year = y - 1900;
  tmv.tm_mon = m - 1;
  tmv.tm_mday = d;
  tmv.tm_hour = h;
  tmv.tm_min = n;
  tmv.tm_sec = s;
  // -1 leaves mktime to decide from the zone whether daylight saving applies.
  tmv.tm_isdst = -1;
  timespec ts{};
  ts.tv_sec = mktime(&tmv);
  ts.tv_nsec = static_cast<long>(ms) * 1000000L;
  return ts;
}

}  // namespace platform
