// The log file line: its two shapes, escaping, time stamp forms, the Base64
// form, and reading lines back.
#include <gtest/gtest.h>

#include <stdexcept>

#include "logging/nxLogging.h"
#include "platform/dates/date_time_format.h"
#include "platform/dates/fake_clock.h"

using namespace nxLogging;

namespace {

// Builds a TDateTime from calendar fields plus milliseconds through EncodeDateTime; every moment
// in these tests is made this way.
platform::TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// Fixes the application, the instance "812", user "root", an empty language, thread id "930" and
// no exception, so the cases differ only in module, text, category, time and level. The time stamp
// is set after construction and replaces whatever time the constructor gave the message.
TNxLoggerMessage Make(const std::string& module, const std::string& text,
                      const std::string& category, platform::TDateTime when,
                      TNxLoggerLevel level = NXLL_INFO) {
  TNxLoggerMessage m("Purgeway Service", "812", "root", level, module, text, category, "", "930",
                     nullptr);
  m.setTimestamp(when);
  return m;
}

class FormaterDefault : public ::testing::Test {
 protected:
  TNxLogFormaterDefault formater;
};

// The expected lines show the field order: application, time, level and module joined by a dot,
// text, instance, user, category, language, thread id. Without a module the level stands alone
// with no dot. At exactly midnight only the date is written, but one millisecond later the full
// time comes back.
TEST_F(FormaterDefault, LinesOfTheCleanupService) {
  struct Case {
    const char* name;
    TNxLoggerMessage message;
    const char* line;
  } cases[] = {
      {"info with module",
       Make("Runtoday", "Run Complete. Reverting to schedule", "none",
            At(2017, 5, 2, 14, 30, 5, 250)),
       "Purgeway Service|2017.05.02 14:30:05.250|info.Runtoday|"
       "Run Complete. Reverting to schedule|812|root|none||930"},
      {"error without module",
       Make("", "Directories not set", "", At(2017, 5, 2, 14, 30, 0, 12), NXLL_ERROR),
       "Purgeway Service|2017.05.02 14:30:00.012|error|Directories not set|812|root|||930"},
      {"midnight", Make("", "tick", "none", At(2017, 5, 3, 0, 0, 0, 0), NXLL_WARN),
       "Purgeway Service|2017.05.03|warn|tick|812|root|none||930"},
      {"one millisecond after midnight",
       Make("", "tick", "none", At(2017, 5, 3, 0, 0, 0, 1), NXLL_WARN),
       "Purgeway Service|2017.05.03 00:00:00.001|warn|tick|812|root|none||930"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formater.formatMessage(c.message), c.line);
  }
}

// Every free field holds a "|" that would shift all later fields when the line is read back; each
// one comes out as "-". The "." in the module is kept. The CR LF in the text passes through
// unescaped in this format.
TEST_F(FormaterDefault, PipesInEveryFreeFieldBecomeDashes) {
  TNxLoggerMessage m("a|pp", "8|1", "r|t", NXLL_INFO, "mo|d.x", "m|s\r\ng", "c|t", "l|g", "9|3",
                     nullptr);
  m.setTimestamp(At(2017, 5, 2, 14, 30, 5, 250));
  const std::string line = formater.formatMessage(m);
  EXPECT_EQ(line, "a-pp|2017.05.02 14:30:05.250|info.mo-d.x|m-s\r\ng|8-1|r-t|c-t|l-g|9-3");

  // The parser returns the dashed values, not the originals: once written, a "|" can't be told
  // from a "-".
  auto back = formater.parseMessage(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ApplicationId(), "a-pp");
  EXPECT_EQ(back->LogModule(), "mo-d.x");
  EXPECT_EQ(back->LogMessage(), "m-s\r\ng");  // line breaks come back unchanged
  EXPECT_EQ(back->InstanceId(), "8-1");
  EXPECT_EQ(back->LogUser(), "r-t");
  EXPECT_EQ(back->LogCategory(), "c-t");
  EXPECT_EQ(back->Language(), "l-g");
  EXPECT_EQ(back->ThreadId(), "9-3");
}

// An exception object makes the writer put "exception" in place of "error". Reading maps that name
// back to NXLL_ERROR and rebuilds no exception object.
TEST_F(FormaterDefault, ExceptionMakesErrorReadExceptionAndBackAsError) {
  std::runtime_error boom("boom");
  TNxLoggerMessage m("app", "1", "u", NXLL_ERROR, "", "failed", "", "", "5", &boom);
  m.setTimestamp(At(2017, 5, 2, 14, 30, 5, 250));
  const std::string line = formater.formatMessage(m);
  EXPECT_EQ(line, "app|2017.05.02 14:30:05.250|exception|failed|1|u|||5");
  auto back = formater.parseMessage(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->LogLevel(), NXLL_ERROR);
  EXPECT_EQ(back->LogException(), nullptr);
}

// Each case is written in both the plain and the Base64 form and read back by the matching parser.
// The modules with leading, trailing, lone or doubled dots pass only if the reader treats
// everything after the first dot as the module; for example "info.a..b.." must give back "a..b..".
TEST_F(FormaterDefault, RoundTripKeepsEveryFieldAndTheMillisecond) {
  struct Case {
    const char* name;
    TNxLoggerMessage message;
  } cases[] = {
      {"with module", Make("Runtoday", "Run Complete", "none", At(2017, 5, 2, 14, 30, 5, 250))},
      {"dotted module", Make("unit.form.button", "x", "none", At(2017, 5, 2, 9, 1, 2, 3))},
      {"module ending in a dot", Make("Unit7.", "x", "none", At(2017, 5, 2, 9, 1, 2, 3))},
      {"module starting with a dot", Make(".Unit7", "x", "none", At(2017, 5, 2, 9, 1, 2, 3))},
      {"module only a dot", Make(".", "x", "none", At(2017, 5, 2, 9, 1, 2, 3))},
      {"module of dots", Make("a..b..", "x", "none", At(2017, 5, 2, 9, 1, 2, 3))},
      {"without module",
       Make("", "Directories not set", "", At(2017, 5, 2, 0, 0, 0, 999), NXLL_FATAL)},
      {"midnight", Make("m", "x", "startup", At(2017, 5, 3, 0, 0, 0, 0), NXLL_TRACE)},
      {"last millisecond", Make("m", "x", "", At(2017, 12, 31, 23, 59, 59, 999), NXLL_DEBUG)},
      {"UTF-8", Make("m\xC3\xA4", "\xC3\x9F \xE2\x82\xAC", "", At(2020, 2, 29, 12, 0, 0, 500))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool base64 : {false, true}) {
      SCOPED_TRACE(base64 ? "Base64 form" : "plain form");
      const std::string line =
          base64 ? formater.formatMessageBase64(c.message) : formater.formatMessage(c.message);
      auto back = base64 ? formater.parseMessageBase64(line) : formater.parseMessage(line);
      ASSERT_TRUE(back) << line;
      const TNxLoggerMessage& m = c.message;
      EXPECT_EQ(back->ApplicationId(), m.ApplicationId());
      // Compared as whole milliseconds, so that floating point noise in the read-back TDateTime
      // below one millisecond can't fail the test.
      EXPECT_EQ(platform::DateTimeToMSecs(back->LogTimestamp()),
                platform::DateTimeToMSecs(m.LogTimestamp()));
      EXPECT_EQ(back->LogLevel(), m.LogLevel());
      EXPECT_EQ(back->LogModule(), m.LogModule());
      EXPECT_EQ(back->LogMessage(), m.LogMessage());
      EXPECT_EQ(back->InstanceId(), m.InstanceId());
      EXPECT_EQ(back->LogUser(), m.LogUser());
      EXPECT_EQ(back->LogCategory(), m.LogCategory());
      EXPECT_EQ(back->Language(), m.Language());
      EXPECT_EQ(back->ThreadId(), m.ThreadId());
    }
  }
}

// The line's own time stamp writer gives what the general date formatter
// gives with the log writer's settings, for every kind of moment, also when
// one thread alternates between days.
TEST_F(FormaterDefault, TimeStampTextIsTheGeneralFormattersText) {
  // Besides ordinary moments, the last three add 0.4 or 0.6 of a millisecond, written as a
  // fraction of a day through MSecsPerDay. The line writer must round to the nearest millisecond
  // as the general formatter does, including the carry from 23:59:59.999 into the next day's
  // midnight.
  const platform::TDateTime moments[] = {
      At(2017, 5, 2, 14, 30, 5, 250),
      At(2017, 5, 3, 0, 0, 0, 0),  // midnight: the date alone
      At(2017, 5, 3, 0, 0, 0, 1),
      At(2017, 12, 31, 23, 59, 59, 999),
      At(1899, 12, 30, 0, 0, 0, 0),
      At(1899, 12, 30, 12, 0, 0, 0),
      At(1, 1, 1, 1, 2, 3, 4),
      At(9999, 12, 31, 23, 59, 59, 999),
      At(2024, 2, 29, 8, 7, 6, 5),
      At(2017, 5, 2, 14, 30, 5, 250) + 0.4 / platform::MSecsPerDay,   // rounds down
      At(2017, 5, 2, 14, 30, 5, 250) + 0.6 / platform::MSecsPerDay,   // rounds up
      At(2017, 5, 2, 23, 59, 59, 999) + 0.6 / platform::MSecsPerDay,  // into the next day
  };
  // The expected text comes from FormatDateTime with an empty format string and the logger's own
  // settings, so the two writers can't drift apart.
  const platform::TFormatSettings settings = LoggerFormatSettings();
  // Going over the list twice puts each moment after a moment on another day once more, so any
  // state the writer keeps between calls is exercised.
  for (int pass = 0; pass < 2; ++pass) {
    for (platform::TDateTime when : moments) {
      const std::string expected = platform::FormatDateTime("", when, settings);
      SCOPED_TRACE(expected);
      const std::string line = formater.formatMessage(Make("m", "t", "none", when));
      // "Purgeway Service|" is 17 characters long, so searching for '|' from index 17 finds the
      // separator after the time stamp; the substring is the application and the time together.
      EXPECT_EQ(line.substr(0, line.find('|', 17)), "Purgeway Service|" + expected);
    }
  }
}

// Names are matched ignoring ASCII letter case, and "exception" reads as error. "\xC3\x89rror" has
// a non-ASCII first letter that isn't folded, so it stays unknown and gives NXLL_FATAL, as any
// unknown level name does.
TEST_F(FormaterDefault, LevelAndCategoryNamesReadInAnyLetterCase) {
  EXPECT_EQ(TNxLogFormater::convertToLevel("WaRnInG"), NXLL_WARN);
  EXPECT_EQ(TNxLogFormater::convertToLevel("EXCEPTION"), NXLL_ERROR);
  EXPECT_EQ(TNxLogFormater::convertToLevel("\xC3\x89rror"), NXLL_FATAL);  // only ASCII folds
  EXPECT_EQ(TNxLogFormater::convertToCategory("FastRunning"), NXLCAT_FASTRUNNING);
  EXPECT_EQ(TNxLogFormater::convertToCategory("NONE"), NXLCAT_NONE);
}

// Application, module, text, instance, user and category are Base64-encoded. Time, level, language
// and thread id stay plain, so the language's "|" still becomes "-".
TEST_F(FormaterDefault, Base64FormCodesTheFreeTextFields) {
  TNxLoggerMessage m = Make("Runtoday", "Run Complete. Reverting to schedule", "none",
                            At(2017, 5, 2, 14, 30, 5, 250));
  m.setLanguage("de|DE");
  EXPECT_EQ(formater.formatMessageBase64(m),
            "UHVyZ2V3YXkgU2VydmljZQ==|2017.05.02 14:30:05.250|info.UnVudG9kYXk=|"
            "UnVuIENvbXBsZXRlLiBSZXZlcnRpbmcgdG8gc2NoZWR1bGU=|ODEy|cm9vdA==|bm9uZQ==|de-DE|930");
  // With an empty module the level stands alone, with no dot and no encoded empty module.
  m.setModule("");
  EXPECT_EQ(formater.formatMessageBase64(m),
            "UHVyZ2V3YXkgU2VydmljZQ==|2017.05.02 14:30:05.250|info|"
            "UnVuIENvbXBsZXRlLiBSZXZlcnRpbmcgdG8gc2NoZWR1bGU=|ODEy|cm9vdA==|bm9uZQ==|de-DE|930");
}

// Both parsers must return nothing, and throw nothing, for each case. The cases are fewer than
// four fields (a trailing separator adds no field), a time that doesn't parse, a date that can't
// exist, and an empty level.
TEST_F(FormaterDefault, MalformedLinesGiveNothing) {
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {
      {"empty", ""},
      {"three fields", "app|2017.05.02 14:30:05.250|info"},
      {"three fields and a trailing separator", "app|2017.05.02 14:30:05.250|info|"},
      {"bad time stamp", "app|yesterday|info|text"},
      {"impossible date", "app|2017.02.30 14:30:05.250|info|text"},
      {"empty level", "app|2017.05.02 14:30:05.250||text|1|u|none||9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW({
      EXPECT_FALSE(formater.parseMessage(c.line));
      EXPECT_FALSE(formater.parseMessageBase64(c.line));
    });
  }
}

// Lines of four to nine fields are accepted, and fields after the ninth are ignored. A missing
// instance or category comes back empty. A missing or empty thread id is replaced by the id of the
// thread doing the reading, taken here from CurrentThreadIdText.
TEST_F(FormaterDefault, ShortAndLongLinesReadWithDefaults) {
  const std::string reader = CurrentThreadIdText();
  struct Case {
    const char* name;
    const char* line;
    const char* instance;
    const char* category;
    const char* threadId;
  } cases[] = {
      {"four fields", "app|2017.05.02 14:30:05.250|info|text", "", "", reader.c_str()},
      {"empty thread id at the end", "app|2017.05.02 14:30:05.250|info|text|1|u|none||", "1",
       "none", reader.c_str()},
      {"tenth field ignored", "app|2017.05.02 14:30:05.250|info|text|1|u|none|de|9|extra|x", "1",
       "none", "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = formater.parseMessage(c.line);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->LogMessage(), "text");
    EXPECT_EQ(m->InstanceId(), c.instance);
    EXPECT_EQ(m->LogCategory(), c.category);
    EXPECT_EQ(m->ThreadId(), c.threadId);
  }
}

// "verbose" is no known level, so it reads as NXLL_FATAL, yet the text after the dot is still
// taken as the module.
TEST_F(FormaterDefault, UnknownLevelNameReadsAsFatal) {
  auto m = formater.parseMessage("app|2017.05.02 14:30:05.250|verbose.mod|text");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->LogLevel(), NXLL_FATAL);
  EXPECT_EQ(m->LogModule(), "mod");
}

}  // namespace
