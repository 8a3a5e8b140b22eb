/*
 * Checks FormatDateTime and DateToStr against the fixed settings records from the sample header.
 * Each table row pairs a record, a format string and a serial date with the exact text expected.
 * The rows cover token meanings, literal quoting, day and month names, 12-hour markers and the
 * empty or "c" general form. The later tests require that values with no calendar date print a
 * zero date without throwing, and that formats which refer back to the general form still return.
 */
#include "platform/dates/date_time_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/platform/dates/sample_format_settings.h"

using namespace platform;
using platformtest::DayFirst;
using platformtest::LogWriter;
using platformtest::MonthFirst;

TEST(FormatDateTime, TokensUnderEachSetting) {
  // The afternoon value has a distinct nonzero hour, minute, second and millisecond, so every
  // token shows a different field. The morning value has hour 0, which the 12-hour rows print as
  // 12.
  const TDateTime afternoon = EncodeDateTime(2017, 5, 2, 14, 3, 9, 45);
  const TDateTime morning = EncodeDateTime(2024, 12, 31, 0, 7, 0, 0);
  // A '/' in the format prints the record's DateSeparator, so DayFirst turns dd/mm/yyyy into
  // 02.05.2017. An empty format prints the short date, then the long time only when the time of
  // day is not zero.
  struct Case {
    const char* name;
    TFormatSettings fs;
    const char* format;
    TDateTime value;
    const char* expected;
  } cases[] = {
      {"hh:nn month-first", MonthFirst(), "hh:nn", afternoon, "14:03"},
      {"hh:nn day-first", DayFirst(), "hh:nn", morning, "00:07"},
      {"mm after hh is minutes", DayFirst(), "hh:mm", afternoon, "14:03"},
      {"MM alone is the month", DayFirst(), "yyyy.MM.dd", afternoon, "2017.05.02"},
      {"log writer long time", LogWriter(), "yyyy.MM.dd hh:mm:ss.zzz", afternoon,
       "2017.05.02 14:03:09.045"},
      {"short forms", MonthFirst(), "d/m/yy h:n:s z", afternoon, "2/5/17 14:3:9 45"},
      {"separators come from the settings", DayFirst(), "dd/mm/yyyy", afternoon, "02.05.2017"},
      {"quoted text is literal", MonthFirst(), "'d'\"mm\" d", afternoon, "dmm 2"},
      {"names", MonthFirst(), "ddd dddd mmm mmmm", afternoon, "Tue Tuesday May May"},
      {"ampm switches to 12 hours", MonthFirst(), "h:nn ampm", afternoon, "2:03 PM"},
      {"am/pm keeps the format's case", MonthFirst(), "hh am/pm", morning, "12 am"},
      {"a/p", MonthFirst(), "h A/P", afternoon, "2 P"},
      {"general form with time", DayFirst(), "", afternoon, "02.05.2017 14:03:09"},
      {"general form at midnight", DayFirst(), "", EncodeDate(2017, 5, 2), "02.05.2017"},
      {"general form month-first", MonthFirst(), "", afternoon, "05/02/17 02:03:09 PM"},
      {"c is the general form", LogWriter(), "c", afternoon, "2017.05.02 14:03:09.045"},
      {"ddddd is the short date", MonthFirst(), "ddddd", morning, "12/31/24"},
  };
  // Every row shares one EXPECT_EQ, so the trace is what names the failing case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDateTime(c.format, c.value, c.fs), c.expected);
  }
}

// DateToStr uses the record's ShortDateFormat: yyyy gives 2024 under DayFirst and yy gives 24
// under MonthFirst.
TEST(FormatDateTime, DateToStrUsesTheShortDate) {
  const TDateTime d = EncodeDate(2024, 3, 7);
  EXPECT_EQ(DateToStr(d, DayFirst()), "07.03.2024");
  EXPECT_EQ(DateToStr(d, MonthFirst()), "03/07/24");
}

TEST(FormatDateTime, ValuesWithoutACalendarDatePrintZeros) {
  const double inf = std::numeric_limits<double>::infinity();
  // The range is that of the value rounded to the millisecond: this one is
  // printed as 10000-01-01 00:00:00.000.
  const TDateTime roundsIntoYear10000 = 2958466.0 - 0.4 / MSecsPerDay;
  // NaN, the infinities and the huge values have no calendar date; -693594.5 falls on the day
  // before 0001-01-01.
  const TDateTime cases[] = {std::nan(""), 1e300, -1e9, inf, -inf, roundsIntoYear10000, -693594.5};
  for (TDateTime v : cases) {
    SCOPED_TRACE(v);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", v, MonthFirst()), "0000-01-00 00:00");
    // The name tokens must also cope with a date that does not exist.
    EXPECT_NO_THROW(FormatDateTime("dddd mmmm", v, MonthFirst()));
  }
  // Rounded up from the year before into year 1, it has a date.
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", -693594.0 - (1.0 - 0.4 / MSecsPerDay), MonthFirst()),
            "0001-01-01 00:00");
}

// The general form starts with the short date, and "c" as the short date points the general form
// back at itself. The test asks only that the call returns without throwing.
TEST(FormatDateTime, SelfReferringFormatsDoNotLoop) {
  TFormatSettings fs;
  fs.ShortDateFormat = "c";
  fs.LongTimeFormat = "tt";
  EXPECT_NO_THROW(FormatDateTime("", EncodeDateTime(2024, 1, 1, 1, 2, 3, 0), fs));
}
