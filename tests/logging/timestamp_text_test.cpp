// The fast time stamp and file-date texts at the edges of the calendar: they
// must read exactly as the general date formatter writes the same value.
#include "logging/timestamp_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "logging/log_helpers.h"
#include "platform/dates/date_time_format.h"

namespace {

using platform::TDateTime;

// Builds a TDateTime from calendar parts for the rows below.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// Values outside the first to last calendar day, including NaN and the infinities, give the date
// "0000.01.00" with no time. Rounding to the millisecond decides the day, so a value just below
// the end rounds past it and one just below the start rounds into it. A negative value's fraction
// counts forward from midnight, so -1.25 reads as 1899.12.29 06:00:00.000.
TEST(TimestampText, ValuesAtAndBeyondTheCalendarsEndsReadAsTheGeneralFormatterWritesThem) {
  const double inf = std::numeric_limits<double>::infinity();
  // Half a millisecond as a fraction of a day; the rounding rows stay 0.8 of it from the boundary.
  const double halfMs = 0.5 / platform::MSecsPerDay;
  const struct {
    const char* name;
    TDateTime value;
    const char* stamp;
    const char* date;
  } cases[] = {
      {"first day", At(1, 1, 1, 0, 0, 0, 0), "0001.01.01", "0001.01.01"},
      {"first day, a time", At(1, 1, 1, 12, 0, 0, 1), "0001.01.01 12:00:00.001", "0001.01.01"},
      {"last millisecond", At(9999, 12, 31, 23, 59, 59, 999), "9999.12.31 23:59:59.999",
       "9999.12.31"},
      {"one millisecond after the last",
       platform::IncMilliSecond(At(9999, 12, 31, 23, 59, 59, 999), 1), "0000.01.00", "0000.01.00"},
      {"one millisecond before the first", platform::IncMilliSecond(At(1, 1, 1, 0, 0, 0, 0), -1),
       "0000.01.00", "0000.01.00"},
      {"noon before the first day", -693594.5, "0000.01.00", "0000.01.00"},
      {"rounds up into year 10000", 2958466.0 - 0.8 * halfMs, "0000.01.00", "0000.01.00"},
      {"rounds up into year 1", -693594.0 - (1.0 - 0.8 * halfMs), "0001.01.01", "0001.01.01"},
      {"before 1899-12-30", -1.25, "1899.12.29 06:00:00.000", "1899.12.29"},
      {"large negative", -1e9, "0000.01.00", "0000.01.00"},
      {"huge negative", -1e300, "0000.01.00", "0000.01.00"},
      {"huge positive", 1e300, "0000.01.00", "0000.01.00"},
      {"not a number", std::nan(""), "0000.01.00", "0000.01.00"},
      {"infinity", inf, "0000.01.00", "0000.01.00"},
      {"minus infinity", -inf, "0000.01.00", "0000.01.00"},
  };
  const platform::TFormatSettings settings = nxLogging::LoggerFormatSettings();
  // Twice, so the second pass meets a day text kept from the row before.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // Starting from "x" checks that both helpers append to the string instead of replacing it.
      std::string stamp = "x", date = "x";
      nxLogging::AppendTimestampText(stamp, c.value);
      nxLogging::AppendDateText(date, c.value);
      EXPECT_EQ(stamp, std::string("x") + c.stamp);
      EXPECT_EQ(date, std::string("x") + c.date);
      EXPECT_EQ(stamp.substr(1), platform::FormatDateTime("", c.value, settings));
      EXPECT_EQ(date.substr(1),
                platform::FormatDateTime(settings.ShortDateFormat, c.value, settings));
    }
  }
}

}  // namespace
