// The editor stores "Date" with DateToStr and "Time" with "hh:nn"; the
// service reads them with TryStrToDate and TryStrToTime in the same locale.
// Checked here for the D_FMT and T_FMT of every locale glibc ships
// (locale_time_formats.inc, made by make_locale_time_formats.sh).
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "platform/dates/date_time_format.h"
#include "platform/dates/date_time_parse.h"
#include "platform/dates/fake_clock.h"
#include "platform/dates/locale_formats.h"

using namespace platform;

namespace {

struct LocaleTimeFormats {
  const char* name;
  const char* dFmt;
  const char* tFmt;
};

const LocaleTimeFormats kLocales[] = {
#include "tests/platform/dates/locale_time_formats.inc"
};

// The first broken day, or "" when every day of the years reads back.
std::string FirstDateNotReadBack(const TFormatSettings& fs, int fromYear, int toYear) {
  for (TDateTime day = EncodeDate(fromYear, 1, 1); day < EncodeDate(toYear + 1, 1, 1); day += 1) {
    const std::string text = DateToStr(day, fs);
    TDateTime read = -1;
    if (!TryStrToDate(text, read, fs) || read != day)
      return FormatDateTime("yyyy-mm-dd", day, fs) + " written \"" + text + "\"";
  }
  return "";
}

std::string FirstMinuteNotReadBack(const TFormatSettings& fs) {
  for (int minute = 0; minute < 24 * 60; ++minute) {
    const TDateTime time = EncodeTime(minute / 60, minute % 60, 0, 0);
    const std::string text = FormatDateTime("hh:nn", time, fs);
    TDateTime read = -1;
    if (!TryStrToTime(text, read, fs) || read != time)
      return std::to_string(minute / 60) + ":" + std::to_string(minute % 60) + " written \"" +
             text + "\"";
  }
  return "";
}

}  // namespace

TEST(LocaleRoundTrip, TableHoldsEveryLocaleSource) {
  std::set<std::string> names;
  for (const auto& l : kLocales) names.insert(l.name);
  EXPECT_GT(names.size(), 300u);
  for (const char* name :
       {"C", "ar_SA", "ce_RU", "de_DE", "en_HK", "en_US", "is_IS", "ja_JP", "nb_NO", "ta_IN"})
    EXPECT_EQ(names.count(name), 1u) << name;
}

// The record holds numeric fields only, each of day, month and year once,
// with one separator character between them, and a one-character time
// separator.
TEST(LocaleRoundTrip, EveryLocaleGetsANumericShortDate) {
  for (const auto& l : kLocales) {
    SCOPED_TRACE(std::string(l.name) + " | " + l.dFmt + " | " + l.tFmt);
    const TFormatSettings fs = FormatSettingsFromLangInfo(l.dFmt, l.tFmt);
    ASSERT_EQ(fs.DateSeparator.size(), 1u);
    ASSERT_EQ(fs.TimeSeparator.size(), 1u);
    const std::string sep = "\\" + fs.DateSeparator;
    const std::regex shape("(d|dd|M|MM|yy|yyyy)" + sep + "(d|dd|M|MM|yy|yyyy)" + sep +
                           "(d|dd|M|MM|yy|yyyy)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(fs.ShortDateFormat, m, shape)) << fs.ShortDateFormat;
    const std::string kinds = {m[1].str()[0], m[2].str()[0], m[3].str()[0]};
    EXPECT_EQ(std::set<char>(kinds.begin(), kinds.end()).size(), 3u) << fs.ShortDateFormat;
  }
}

TEST(LocaleRoundTrip, EveryDayAndMinuteReadsBackInEveryLocale) {
  TFakeClock clock{EncodeDateTime(2026, 12, 14, 12, 0, 0, 0)};
  ScopedClock scoped{clock};
  int broken = 0;
  for (const auto& l : kLocales) {
    SCOPED_TRACE(std::string(l.name) + " | " + l.dFmt + " | " + l.tFmt);
    const TFormatSettings fs = FormatSettingsFromLangInfo(l.dFmt, l.tFmt);
    const std::string date = FirstDateNotReadBack(fs, 2024, 2031);
    const std::string time = FirstMinuteNotReadBack(fs);
    EXPECT_EQ(date, "");
    EXPECT_EQ(time, "");
    if (!date.empty() || !time.empty()) ++broken;
  }
  EXPECT_EQ(broken, 0) << "of " << std::size(kLocales) << " locales";
}
