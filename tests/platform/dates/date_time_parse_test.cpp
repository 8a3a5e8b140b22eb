/*
 * Checks the reading side: TryStrToDate, TryStrToTime, TryStrToDateTime and the throwing forms,
 * under the sample records. Dates are read in the field order of the record's ShortDateFormat with
 * its DateSeparator. Times are read on the 24-hour clock or with the record's AM and PM strings.
 * The fixture pins the clock to 2024-06-15 10:00, so a missing year becomes 2024 and two-digit
 * years are placed relative to that date. A failed Try call must leave its output untouched, and
 * the throwing forms raise EConvertError with fixed texts.
 */
#include "platform/dates/date_time_parse.h"

#include <gtest/gtest.h>

#include "platform/dates/date_time_format.h"
#include "platform/dates/fake_clock.h"
#include "platform/rtl/exceptions.h"
#include "tests/platform/dates/sample_format_settings.h"

using namespace platform;
using platformtest::DayFirst;
using platformtest::LogWriter;
using platformtest::MonthFirst;

class DateParsing : public ::testing::Test {
 protected:
  // The clock is declared before the ScopedClock that refers to it, so it is built first and
  // destroyed last.
  TFakeClock clock{EncodeDateTime(2024, 6, 15, 10, 0, 0, 0)};
  ScopedClock scoped{clock};
};

// With the clock in 2024, "24" reads as 2024 and "80" as 1980. A year written with four digits,
// even 0024, is taken as it stands.
TEST_F(DateParsing, DatesFollowTheShortDateOrder) {
  struct Case {
    const char* name;
    TFormatSettings fs;
    const char* text;
    bool ok;
    int y, m, d;
  } cases[] = {
      {"day-first", DayFirst(), "07.03.2024", true, 2024, 3, 7},
      {"month-first", MonthFirst(), "03/07/2024", true, 2024, 3, 7},
      {"year-first", LogWriter(), "2017.05.02", true, 2017, 5, 2},
      {"blanks around separators", DayFirst(), " 7 . 3 . 2024 ", true, 2024, 3, 7},
      {"text before the first digit", MonthFirst(), "on 3/7/2024", true, 2024, 3, 7},
      {"no year means this year", DayFirst(), "7.3", true, 2024, 3, 7},
      {"two digits below the window", MonthFirst(), "3/7/24", true, 2024, 3, 7},
      {"two digits above the window", MonthFirst(), "3/7/80", true, 1980, 3, 7},
      {"four digit year taken as is", MonthFirst(), "3/7/0024", true, 24, 3, 7},
      {"wrong separator", DayFirst(), "07/03/2024", false, 0, 0, 0},
      {"no such day", DayFirst(), "31.02.2024", false, 0, 0, 0},
      {"month-first reads 13 as a month", MonthFirst(), "13/01/2024", false, 0, 0, 0},
      {"trailing text", DayFirst(), "07.03.2024x", false, 0, 0, 0},
      {"time after a date", DayFirst(), "07.03.2024 10:00", false, 0, 0, 0},
      {"empty", DayFirst(), "", false, 0, 0, 0},
      {"one number", DayFirst(), "7", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 is a value no accepted row expects, so the failure branch can prove the output was not
    // written.
    TDateTime v = -1;
    ASSERT_EQ(TryStrToDate(c.text, v, c.fs), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d));
      // The throwing form must agree with the Try form on every accepted text.
      EXPECT_EQ(StrToDate(c.text, c.fs), v);
    } else {
      EXPECT_EQ(v, -1) << "left untouched on failure";
    }
  }
}

// Every order of year, month and day a record can hold, with and without
// the year (day and month alone keep their order).
TEST_F(DateParsing, EveryFieldOrderIsHonoured) {
  // When the year is missing, the remaining day and month keep their order from ShortDateFormat.
  // So yyyy.MM.dd reads "03.24" month first and yyyy.dd.MM reads "24.03" day first, and the year
  // comes from the fake clock.
  struct Case {
    const char* shortDate;
    const char* full;    // 2027-03-24
    const char* noYear;  // 24 March of this year
  } cases[] = {
      {"dd.MM.yyyy", "24.03.2027", "24.03"}, {"MM.dd.yyyy", "03.24.2027", "03.24"},
      {"yyyy.MM.dd", "2027.03.24", "03.24"}, {"yyyy.dd.MM", "2027.24.03", "24.03"},
      {"dd.yyyy.MM", "24.2027.03", "24.03"}, {"MM.yyyy.dd", "03.2027.24", "03.24"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shortDate);
    // Only the format and the separator are changed from a default record, so these two fields
    // alone decide both writing and reading.
    TFormatSettings fs;
    fs.ShortDateFormat = c.shortDate;
    fs.DateSeparator = ".";
    EXPECT_EQ(DateToStr(EncodeDate(2027, 3, 24), fs), c.full);
    EXPECT_EQ(StrToDate(c.full, fs), EncodeDate(2027, 3, 24));
    EXPECT_EQ(StrToDate(c.noYear, fs), EncodeDate(2024, 3, 24));
  }
}

// With window 0, a two-digit year stays in the clock's century, so 99 gives 2099. With window 50,
// the same 99 falls back to 1999.
TEST_F(DateParsing, CenturyWindowZeroMeansThisCentury) {
  TFormatSettings fs = MonthFirst();
  fs.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate("1/2/99", fs), EncodeDate(2099, 1, 2));
  fs.TwoDigitYearCenturyWindow = 50;
  EXPECT_EQ(StrToDate("1/2/99", fs), EncodeDate(1999, 1, 2));
}

// The markers are the record's TimeAMString and TimePMString, and DayFirst empties both, so "2:30
// PM" fails there. With a marker the hour must be 1 to 12: 12 AM becomes 0, 12 PM stays 12, and 13
// PM is refused.
TEST_F(DateParsing, TimesOnThe24HourClockAndWithMarkers) {
  struct Case {
    const char* name;
    TFormatSettings fs;
    const char* text;
    bool ok;
    int h, n, s, ms;
  } cases[] = {
      {"hh:nn", DayFirst(), "14:30", true, 14, 30, 0, 0},
      {"hour alone", DayFirst(), "9", true, 9, 0, 0, 0},
      {"seconds and milliseconds", DayFirst(), "23:59:59,999", true, 23, 59, 59, 999},
      {"PM marker", MonthFirst(), "2:30 PM", true, 14, 30, 0, 0},
      {"12 AM is midnight", MonthFirst(), "12:05 am", true, 0, 5, 0, 0},
      {"marker in front", MonthFirst(), "PM 12:00", true, 12, 0, 0, 0},
      {"13 with a marker", MonthFirst(), "13:00 PM", false, 0, 0, 0, 0},
      {"markers off when empty", DayFirst(), "2:30 PM", false, 0, 0, 0, 0},
      {"hour 24", DayFirst(), "24:00", false, 0, 0, 0, 0},
      {"minute 60", DayFirst(), "10:60", false, 0, 0, 0, 0},
      {"missing minute", DayFirst(), "10:", false, 0, 0, 0, 0},
      {"trailing text", DayFirst(), "10:00 x", false, 0, 0, 0, 0},
      {"letters", DayFirst(), "noon", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDateTime v = -1;
    // Only acceptance and the value are checked here, not the untouched output on failure.
    ASSERT_EQ(TryStrToTime(c.text, v, c.fs), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.ms));
    }
  }
}

// The log writer's record has ',' as DecimalSeparator. So ",250" gives 250 ms, while ".250" still
// parses but leaves 0 ms.
TEST_F(DateParsing, DateTimeReadsDateThenTime) {
  struct Case {
    const char* name;
    TFormatSettings fs;
    const char* text;
    bool ok;
    TDateTime expected;
  } cases[] = {
      {"log line stamp, milliseconds after '.' not read", LogWriter(), "2017.05.02 14:30:05.250",
       true, EncodeDateTime(2017, 5, 2, 14, 30, 5, 0)},
      {"milliseconds after the decimal separator", LogWriter(), "2017.05.02 14:30:05,250", true,
       EncodeDateTime(2017, 5, 2, 14, 30, 5, 250)},
      {"date alone", DayFirst(), "02.05.2017", true, EncodeDate(2017, 5, 2)},
      {"time alone", DayFirst(), "14:30", true, EncodeTime(14, 30, 0, 0)},
      {"month-first with marker", MonthFirst(), "05/02/17 02:30:05 PM", true,
       EncodeDateTime(2017, 5, 2, 14, 30, 5, 0)},
      {"invalid date", DayFirst(), "32.05.2017 10:00", false, 0},
      {"garbage", DayFirst(), "yesterday", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDateTime v = -1;
    ASSERT_EQ(TryStrToDateTime(c.text, v, c.fs), c.ok);
    if (c.ok) {
      // The values are compared as millisecond counts rather than as raw doubles.
      EXPECT_EQ(DateTimeToMSecs(v), DateTimeToMSecs(c.expected));
    }
  }
}

// Each message quotes the rejected input in single quotes and is read back through what().
TEST_F(DateParsing, ErrorsCarryTheWindowsTexts) {
  try {
    StrToDate("31.02.2024", DayFirst());
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'31.02.2024' is not a valid date");
  }
  try {
    StrToTime("25:00", DayFirst());
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'25:00' is not a valid time");
  }
}

// FormatSettings() returns the process-wide record by reference, and the overloads without a
// settings argument use it. EXPECT rather than ASSERT lets the restore on the last line run even
// when a check fails, so later tests keep the saved record.
TEST_F(DateParsing, ProcessSettingsAreAssignable) {
  TFormatSettings saved = FormatSettings();
  FormatSettings() = DayFirst();
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 7)), "07.03.2024");
  EXPECT_EQ(StrToDate("07.03.2024"), EncodeDate(2024, 3, 7));
  EXPECT_EQ(FormatDateTime("hh:nn", EncodeTime(9, 5, 0, 0)), "09:05");
  FormatSettings() = saved;
}
