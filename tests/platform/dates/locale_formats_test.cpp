#include "platform/dates/locale_formats.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <string>

#include "platform/dates/date_time_format.h"
#include "platform/dates/date_time_parse.h"
#include "platform/dates/fake_clock.h"

using namespace platform;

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
      {"%e. %-m. %Y", "%k:%M", "d.M.yyyy", ".", "h:nn", "h:nn", ":"},
      {"%-d/%-m/%y", "%T", "d/M/yy", "/", "hh:nn:ss", "hh:nn", ":"},
      // Text of its own after each field: the field order with "/", and
      // ":" between hour and minute.
      {"%Y年%m月%d日", "%H時%M分%S秒", "yyyy/MM/dd", "/", "hh時nn分ss秒", "hh時nn分ss秒", ":"},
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

// Locales whose own formats hold names, free text, an order the reader took
// for another, or a blank between hour and minute: the record keeps their
// field order in numbers, with one separator character each.
TEST(LocaleFormats, NamesAndTextBecomeTheNumericFormInTheLocalesOrder) {
  struct Case {
    const char* locale;
    const char* dFmt;
    const char* tFmt;
    const char* shortDate;
    const char* timeSep;
  } cases[] = {
      {"ar_SA", "%A %e %B %Y", "%k:%M:%S", "d/MM/yyyy", ":"},
      {"nb_NO", "%d. %b %Y", "kl. %H.%M %z", "dd.MM.yyyy", "."},
      {"en_HK", "%A, %B %d, %Y", "%I:%M:%S %p %Z", "MM/dd/yyyy", ":"},
      {"is_IS", "%a %e.%b %Y", "%T", "d.MM.yyyy", ":"},
      {"ce_RU", "%Y.%d.%m", "%T", "yyyy.dd.MM", ":"},
      {"ta_IN", "%-d/%-m/%y", "%p %I:%M:%S %Z", "d/M/yy", ":"},
      {"eu_ES", "%a, %Y.eko %bren %da", "%T", "yyyy/MM/dd", ":"},
      {"hu_HU", "%Y. %m. %d.", "%H:%M:%S", "yyyy.MM.dd", ":"},
      {"ko_KR", "%Y년 %m월 %d일", "%H시 %M분 %S초", "yyyy/MM/dd", ":"},
      {"my_MM", "%OC%Oy %b %Od %A", "%OI:%OM:%OS %p", "yyyy/MM/dd", ":"},
      {"th_TH", "%d/%m/%Ey", "%H:%M:%S", "dd/MM/yyyy", ":"},
      {"fa_IR", "%Oy/%Om/%Od", "%OH:%OM:%OS", "yy/MM/dd", ":"},
      {"day twice", "%d %A %d/%m/%Y", "%T", "dd/MM/yyyy", ":"},
      // Without all three fields there is no order to keep: the C form.
      {"no year", "%d.%m.", "%H", "MM/dd/yy", ":"},
      {"empty", "", "", "MM/dd/yy", ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const TFormatSettings fs = FormatSettingsFromLangInfo(c.dFmt, c.tFmt);
    EXPECT_EQ(fs.ShortDateFormat, c.shortDate);
    EXPECT_EQ(fs.TimeSeparator, c.timeSep);
  }
}

// The editor stores "Date" with DateToStr and "Time" with "hh:nn" and reads
// them back at its next start (the service reads them too).
TEST(LocaleFormats, StoredDateAndTimeReadBack) {
  TFakeClock clock{EncodeDateTime(2024, 6, 15, 10, 0, 0, 0)};
  ScopedClock scoped{clock};
  struct Case {
    const char* dFmt;
    const char* tFmt;
    const char* date;  // DateToStr of 2025-02-01
    const char* time;  // "hh:nn" of 14:05
  } cases[] = {
      {"%m/%d/%y", "%H:%M:%S", "02/01/25", "14:05"},            // C / POSIX
      {"%d.%m.%Y", "%T", "01.02.2025", "14:05"},                // de_DE
      {"%Y-%m-%d", "%T", "2025-02-01", "14:05"},                // sv_SE
      {"%Y. %m. %d.", "%H:%M:%S", "2025.02.01", "14:05"},       // hu_HU
      {"%Y.%d.%m", "%T", "2025.01.02", "14:05"},                // ce_RU
      {"%d. %b %Y", "kl. %H.%M %z", "01.02.2025", "14.05"},     // nb_NO
      {"%Y年%m月%d日", "%H時%M分%S秒", "2025/02/01", "14:05"},  // ja_JP
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dFmt) + " | " + c.tFmt);
    const TFormatSettings fs = FormatSettingsFromLangInfo(c.dFmt, c.tFmt);
    const TDateTime date = EncodeDate(2025, 2, 1);
    const TDateTime time = EncodeTime(14, 5, 0, 0);
    EXPECT_EQ(DateToStr(date, fs), c.date);
    EXPECT_EQ(FormatDateTime("hh:nn", time, fs), c.time);
    EXPECT_EQ(StrToDate(c.date, fs), date);
    EXPECT_EQ(StrToTime(c.time, fs), time);
  }
}

// A long date that an earlier version wrote stays readable where it parses.
TEST(LocaleFormats, EarlierWrittenDatesStillRead) {
  TFakeClock clock{EncodeDateTime(2024, 6, 15, 10, 0, 0, 0)};
  ScopedClock scoped{clock};
  const TFormatSettings hu = FormatSettingsFromLangInfo("%Y. %m. %d.", "%T");
  EXPECT_EQ(StrToDate("2025. 02. 01.", hu), EncodeDate(2025, 2, 1));
  const TFormatSettings ko = FormatSettingsFromLangInfo("%Y년 %m월 %d일", "%H시 %M분 %S초");
  EXPECT_EQ(StrToDate("2025/02/01", ko), EncodeDate(2025, 2, 1));
}

TEST(LocaleFormats, LettersInLiteralTimeTextAreQuoted) {
  const TFormatSettings fs = FormatSettingsFromLangInfo("%d.%m.%Y", "kl. %H.%M Uhr");
  EXPECT_EQ(fs.LongTimeFormat, "\"kl. \"hh.nn\" Uhr\"");
  EXPECT_EQ(FormatDateTime("", EncodeDateTime(2024, 3, 5, 14, 7, 0, 0), fs),
            "05.03.2024 kl. 14.07 Uhr");
}

TEST(LocaleFormats, ProcessLocaleIsRead) {
  TFormatSettings fs = LocaleFormatSettings();
  const std::string timeLocale = std::setlocale(LC_TIME, nullptr);
  TFormatSettings expected = FormatSettingsFromLangInfo(nl_langinfo(D_FMT), nl_langinfo(T_FMT));
  EXPECT_EQ(fs.ShortDateFormat, expected.ShortDateFormat);
  EXPECT_EQ(fs.DateSeparator, expected.DateSeparator);
  EXPECT_EQ(fs.TimeSeparator, expected.TimeSeparator);
  EXPECT_EQ(fs.LongMonthNames[0], nl_langinfo(MON_1));
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C") << "numbers stay locale-free";
  if (timeLocale == "C" || timeLocale == "POSIX" || timeLocale.rfind("C.", 0) == 0) {
    EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yy");
    EXPECT_EQ(fs.DateSeparator, "/");
    EXPECT_EQ(fs.TimeSeparator, ":");
    EXPECT_EQ(fs.LongMonthNames[0], "January");
  }
}
