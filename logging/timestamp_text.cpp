/*
 * Builds the timestamp texts "yyyy.MM.dd" and " hh:mm:ss.zzz" from a millisecond count with
 * integer arithmetic. The date text is cached per thread by day number, so only a change of day
 * decodes the date again. When TryCalendarMSecs finds no calendar date, both functions fall back
 * to FormatDateTime with the logger's settings.
 */
#include "logging/timestamp_text.h"

#include <cstdint>

#include "logging/log_helpers.h"
#include "platform/dates/date_time_format.h"

namespace nxLogging {
namespace {

// Division that rounds toward minus infinity. For example, FloorDiv(-1, 86400000) gives 0 - 1 = -1
// rather than 0, so a moment before day 0 falls on day -1 and the remainder stays non-negative.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void PutDigits(char* aAt, int aValue, int aCount) {
  // Writes exactly aCount digits from the right, padding with zeros. For example, 7 with a count
  // of 2 becomes "07"; digits beyond aCount are dropped.
  for (int i = aCount - 1; i >= 0; --i, aValue /= 10) aAt[i] = static_cast<char>('0' + aValue % 10);
}

struct DayText {
  int64_t day = INT64_MIN;
  std::string text;
};

// The date text of aDay (days since 1899-12-30, within years 1..9999), kept
// for the next call.
const std::string& TextOfDay(int64_t aDay) {
  // thread_local, so no lock is needed. INT64_MIN is never a real day number here, so the first
  // call always decodes.
  thread_local DayText cache;
  if (cache.day != aDay) {
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(static_cast<double>(aDay), year, month, day);
    // The pattern supplies the dots. The digits then overwrite positions 0-3, 5-6 and 8-9.
    cache.text.assign("yyyy.MM.dd");
    PutDigits(&cache.text[0], year, 4);
    PutDigits(&cache.text[5], month, 2);
    PutDigits(&cache.text[8], day, 2);
    cache.day = aDay;
  }
  return cache.text;
}

}  // namespace

void AppendTimestampText(std::string& aText, platform::TDateTime aValue) {
  int64_t ms = 0;
  if (!platform::TryCalendarMSecs(aValue, ms)) {
    // No calendar date: whatever the general formatter makes of it.
    aText += platform::FormatDateTime("", aValue, LoggerFormatSettings());
    return;
  }
  const int64_t day = FloorDiv(ms, platform::MSecsPerDay);
  // Thanks to the floor division this is 0..86399999. For example, ms = 90061001 gives day 1 and
  // rest 3661001, which prints as 01:01:01.001.
  const int rest = static_cast<int>(ms - day * platform::MSecsPerDay);
  aText += TextOfDay(day);
  if (rest == 0) return;  // midnight: the date alone
  char time[] = " hh:mm:ss.zzz";
  PutDigits(time + 1, rest / 3600000, 2);
  PutDigits(time + 4, rest / 60000 % 60, 2);
  PutDigits(time + 7, rest / 1000 % 60, 2);
  PutDigits(time + 10, rest % 1000, 3);
  // sizeof counts the terminating NUL, which is left out.
  aText.append(time, sizeof time - 1);
}

void AppendDateText(std::string& aText, platform::TDateTime aValue) {
  int64_t ms = 0;
  if (!platform::TryCalendarMSecs(aValue, ms)) {
    const platform::TFormatSettings settings = LoggerFormatSettings();
    // The fallback uses the short date format, so no time part appears.
    aText += platform::FormatDateTime(settings.ShortDateFormat, aValue, settings);
    return;
  }
  aText += TextOfDay(FloorDiv(ms, platform::MSecsPerDay));
}

}  // namespace nxLogging
