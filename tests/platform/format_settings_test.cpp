/*
 * Tests that strftime date and time formats, as nl_langinfo reports them, become format settings,
 * and that TDateTime values print and read back under those settings. They also cover integer
 * parsing and the texts of conversion errors. DayFirst, MonthFirst and LogWriter give three fixed
 * settings so results do not depend on the machine's locale. Parsing that depends on the current
 * year runs under a fake clock set to 2024-06-15, so year-less dates and two-digit years give
 * fixed results.
 */
#include "platform/format_settings.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/fake_clock.h"

using namespace platform;

namespace {

// Records as a day-first (German) and a month-first (US, C locale) system
// give them.
TFormatSettings DayFirst() {
  // With both AM and PM strings empty, time parsing refuses markers, as "markers off when empty"
  // shows. "," is the decimal separator that milliseconds follow.
  TFormatSettings fs = FormatSettingsFromLangInfo("%d.%m.%Y", "%T");
  fs.TimeAMString = "";
  fs.TimePMString = "";
  fs.DecimalSeparator = ",";
  return fs;
}

// "%r" gives a 12-hour long time with AMPM, so month-first values print and parse with markers.
TFormatSettings MonthFirst() { return FormatSettingsFromLangInfo("%m/%d/%y", "%r"); }

// What the log writer sets up for itself.
TFormatSettings LogWriter() {
  // Starts from the defaults. "hh:mm" is kept in the long time so the tests show mm after hh read
  // as minutes.
  TFormatSettings fs;
  fs.ShortDateFormat = "yyyy.MM.dd";
  fs.LongTimeFormat = "hh:mm:ss.zzz";
  fs.DateSeparator = ".";
  fs.TimeSeparator = ":";
  fs.DecimalSeparator = ",";
  return fs;
}

}  // namespace

// Each strftime field maps to a token, and the text between date fields becomes DateSeparator. For
// example, "%e. %-m. %Y" gives "d. MM. yyyy" with the separator ". ", and "%r" adds AMPM to both
// time forms.
TEST(LocaleFormats, StrftimeFormatsBecomeOurFormats) {
  struct Case {
    const char* dFmt;
    const char* tFmt;
    const char* shortDate;
    const char* dateSep;
    const char* longTime;
    const char* shortTime;
    const char* timeSep;
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", "MM/dd/yy", "/", "hh:nn:ss", "hh:nn", ":"},        // C / POSIX
      {"%d.%m.%Y", "%T", "dd.MM.yyyy", ".", "hh:nn:ss", "hh:nn", ":"},            // de_DE
      {"%d/%m/%y", "%T", "dd/MM/yy", "/", "hh:nn:ss", "hh:nn", ":"},              // en_GB
      {"%m/%d/%Y", "%r", "MM/dd/yyyy", "/", "hh:nn:ss AMPM", "hh:nn AMPM", ":"},  // en_US
      {"%D", "%R", "MM/dd/yy", "/", "hh:nn", "hh:nn", ":"},
      {"%F", "%T", "yyyy-MM-dd", "-", "hh:nn:ss", "hh:nn", ":"},
      {"%d.%m.%Y", "%H.%M.%S", "dd.MM.yyyy", ".", "hh.nn.ss", "hh.nn", "."},  // fi_FI
      {"%e. %-m. %Y", "%k:%M", "d. MM. yyyy", ". ", "h:nn", "h:nn", ":"},
      // A different text after each date field cannot be read back with one
      // separator: the field order is kept with "/".
      {"%Y年%m月%d日", "%H時%M分%S秒", "yyyy/MM/dd", "/", "hh時nn分ss秒", "hh時nn分ss秒",
       "時"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dFmt) + " | " + c.tFmt);
    TFormatSettings fs = FormatSettingsFromLangInfo(c.dFmt, c.tFmt);
    EXPECT_EQ(fs.ShortDateFormat, c.shortDate);
    EXPECT_EQ(fs.DateSeparator, c.dateSep);
    EXPECT_EQ(fs.LongTimeFormat, c.longTime);
    EXPECT_EQ(fs.ShortTimeFormat, c.shortTime);
    EXPECT_EQ(fs.TimeSeparator, c.timeSep);
  }
}

// The editor stores "Date" with DateToStr and "Time" with "hh:nn" and reads
// them back at its next start (the service reads them too): every locale's
// own forms must read back.
TEST(LocaleFormats, StoredDateAndTimeReadBack) {
  // The clock fixes the current year at 2024, which decides the century of the two-digit year 25
  // in the C and POSIX case.
  TFakeClock clock{EncodeDateTime(2024, 6, 15, 10, 0, 0, 0)};
  ScopedClock scoped{clock};
  struct Case {
    const char* dFmt;
    const char* tFmt;
    const char* date;  // DateToStr of 2025-02-01
    const char* time;  // "hh:nn" of 14:05
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", "02/01/25", "14:05"},             // C / POSIX
      {"%d.%m.%Y", "%T", "01.02.2025", "14:05"},                 // de_DE
      {"%Y-%m-%d", "%T", "2025-02-01", "14:05"},                 // sv_SE
      {"%Y. %m. %d.", "%H:%M:%S", "2025. 02. 01.", "14:05"},     // hu_HU
      {"%Y年%m月%d日", "%H時%M分%S秒", "2025/02/01", "14時05"},  // ja_JP
      {"%Y년 %m월 %d일", "%H시 %M분 %S초", "2025/02/01", "14시 05"},  // ko_KR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dFmt) + " | " + c.tFmt);
    const TFormatSettings fs = FormatSettingsFromLangInfo(c.dFmt, c.tFmt);
    const TDateTime date = EncodeDate(2025, 2, 1);
    const TDateTime time = EncodeTime(14, 5, 0, 0);
    EXPECT_EQ(DateToStr(date, fs), c.date);
    EXPECT_EQ(FormatDateTime("hh:nn", time, fs), c.time);
    // Reading each text back must give the exact value encoded, so printing and parsing agree for
    // every locale listed.
    EXPECT_EQ(StrToDate(c.date, fs), date);
    EXPECT_EQ(StrToTime(c.time, fs), time);
  }
}

TEST(LocaleFormats, LettersInLiteralTextAreQuoted) {
  // The letters in " de " would be read as tokens, so that text is quoted. Month names come from
  // the settings, English ones here, which gives "March".
  TFormatSettings fs = FormatSettingsFromLangInfo("%d de %B de %Y", "%T");
  EXPECT_EQ(fs.ShortDateFormat, "dd\" de \"MMMM\" de \"yyyy");
  EXPECT_EQ(FormatDateTime("", EncodeDate(2024, 3, 5), fs), "05 de March de 2024");
}

TEST(LocaleFormats, ProcessLocaleIsRead) {
  TFormatSettings fs = LocaleFormatSettings();
  const std::string timeLocale = std::setlocale(LC_TIME, nullptr);
  TFormatSettings expected = FormatSettingsFromLangInfo(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  EXPECT_EQ(fs.ShortDateFormat, expected.ShortDateFormat);
  EXPECT_EQ(fs.DateSeparator, expected.DateSeparator);
  EXPECT_EQ(fs.TimeSeparator, expected.TimeSeparator);
  EXPECT_EQ(fs.LongMonthNames[0], nl_langinfo(MON_1));
  // Reading the locale must leave LC_NUMERIC at "C", so number parsing does not follow the
  // locale's decimal mark.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "numbers stay locale-free";
  // Exact values are known only for the C locale and its "C." variants. Any other locale is
  // checked only against nl_langinfo above.
  if (timeLocale == "C" || timeLocale == "POSIX" || timeLocale.rfind("C.", 0) == 0) {
    EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yy");
    EXPECT_EQ(fs.DateSeparator, "/");
    EXPECT_EQ(fs.TimeSeparator, ":");
    EXPECT_EQ(fs.LongMonthNames[0], "January");
  }
}

// For example, "/" in a format prints DateSeparator, so DayFirst gives 02.05.2017. "z" prints 45
// unpadded and "zzz" prints 045. An empty format or "c" gives the short date plus the long time,
// and drops the time at midnight.
TEST(FormatDateTime, TokensUnderEachSetting) {
  const TDateTime afternoon = EncodeDateTime(2017, 5, 2, 14, 3, 9, 45);
  const TDateTime morning = EncodeDateTime(2024, 12, 31, 0, 7, 0, 0);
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
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDateTime(c.format, c.value, c.fs), c.expected);
  }
}

TEST(FormatDateTime, DateToStrUsesTheShortDate) {
  const TDateTime d = EncodeDate(2024, 3, 7);
  EXPECT_EQ(DateToStr(d, DayFirst()), "07.03.2024");
  EXPECT_EQ(DateToStr(d, MonthFirst()), "03/07/24");
}

// NaN, 1e300 and -1e9 have no calendar date. Their fields print as this fixed text, and name
// tokens must not throw.
TEST(FormatDateTime, ValuesWithoutACalendarDatePrintZeros) {
  const TDateTime cases[] = {std::nan(""), 1e300, -1e9};
  for (TDateTime v : cases) {
    SCOPED_TRACE(v);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", v, MonthFirst()), "0000-01-00 00:00");
    EXPECT_NO_THROW(FormatDateTime("dddd mmmm", v, MonthFirst()));
  }
}

// ShortDateFormat "c" and LongTimeFormat "tt" refer back to the general form. Formatting must
// still end without an exception.
TEST(FormatDateTime, SelfReferringFormatsDoNotLoop) {
  TFormatSettings fs;
  fs.ShortDateFormat = "c";
  fs.LongTimeFormat = "tt";
  EXPECT_NO_THROW(FormatDateTime("", EncodeDateTime(2024, 1, 1, 1, 2, 3, 0), fs));
}

// With the clock fixed, "7.3" takes the year 2024 and two-digit years are placed relative to it.
class DateParsing : public ::testing::Test {
 protected:
  TFakeClock clock{EncodeDateTime(2024, 6, 15, 10, 0, 0, 0)};
  ScopedClock scoped{clock};
};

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
  // With the clock in 2024, "24" gives 2024 and "80" gives 1980. Four digits are taken as written,
  // so "0024" is year 24.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sentinel value: on failure, TryStrToDate must leave v unchanged.
    TDateTime v = -1;
    ASSERT_EQ(TryStrToDate(c.text, v, c.fs), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, EncodeDate(c.y, c.m, c.d));
      EXPECT_EQ(StrToDate(c.text, c.fs), v);
    } else {
      EXPECT_EQ(v, -1) << "left untouched on failure";
    }
  }
}

// Window 0 puts a two-digit year in the current century, so 99 becomes 2099. With a window of 50
// it becomes 1999.
TEST_F(DateParsing, CenturyWindowZeroMeansThisCentury) {
  TFormatSettings fs = MonthFirst();
  fs.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(StrToDate("1/2/99", fs), EncodeDate(2099, 1, 2));
  fs.TwoDigitYearCenturyWindow = 50;
  EXPECT_EQ(StrToDate("1/2/99", fs), EncodeDate(1999, 1, 2));
}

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
  // With markers, "2:30 PM" is 14:30, "12:05 am" is 00:05 and "PM 12:00" stays 12:00, while "13:00
  // PM" is refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDateTime v = -1;
    ASSERT_EQ(TryStrToTime(c.text, v, c.fs), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.ms));
    }
  }
}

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
  // Milliseconds follow only DecimalSeparator. LogWriter's separator is ",", so ".250" yields no
  // milliseconds while ",250" yields 250.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDateTime v = -1;
    ASSERT_EQ(TryStrToDateTime(c.text, v, c.fs), c.ok);
    if (c.ok) {
      // Compared as whole milliseconds, so tiny floating differences between a parsed date plus
      // time and EncodeDateTime cannot fail the check.
      EXPECT_EQ(DateTimeToMSecs(v), DateTimeToMSecs(c.expected));
    }
  }
}

// The messages are fixed texts that quote the input as given.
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

TEST_F(DateParsing, ProcessSettingsAreAssignable) {
  // FormatSettings() returns the process-wide settings by reference, and the overloads without
  // settings use them. They are saved and restored so later tests see the old values; only EXPECT
  // checks run in between.
  TFormatSettings saved = FormatSettings();
  FormatSettings() = DayFirst();
  EXPECT_EQ(DateToStr(EncodeDate(2024, 3, 7)), "07.03.2024");
  EXPECT_EQ(StrToDate("07.03.2024"), EncodeDate(2024, 3, 7));
  EXPECT_EQ(FormatDateTime("hh:nn", EncodeTime(9, 5, 0, 0)), "09:05");
  FormatSettings() = saved;
}

// "$" and "0x" mark hex, and a sign and leading blanks are allowed, but trailing blanks are not.
// 2147483648 is refused as beyond int.
TEST(Integers, DecimalHexSignsAndRefusals) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"-17", true, -17},
      {"+8", true, 8},
      {"  12", true, 12},
      {"007", true, 7},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483648LL},
      {"2147483648", false, 0},
      {"12 ", false, 0},
      {"12a", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1.5", false, 0},
      {"0x", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    int v = -99;
    ASSERT_EQ(TryStrToInt(c.text, v), c.ok);
    // On failure, v must keep -99.
    EXPECT_EQ(v, c.ok ? c.value : -99);
  }
}

// TryStrToInt64 accepts both ends of the 64-bit range, refuses one past the maximum and any longer
// digit string, and StrToInt throws EConvertError quoting the text.
TEST(Integers, Int64RangeAndStrToIntError) {
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
  EXPECT_EQ(v, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
  EXPECT_FALSE(TryStrToInt64("99999999999999999999999", v));
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  try {
    StrToInt("ten");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'ten' is not a valid integer value");
  }
}
