// The log writer's shared helpers: time stamp reading, Base64 and hex texts.
#include <gtest/gtest.h>

#include "logging/nxLogging.h"
#include "platform/dates/date_time_format.h"

using namespace nxLogging;

namespace {

// Builds a TDateTime from calendar parts so that each case row can state its moment as a readable
// date and time. Month and day count from 1, as in the texts the rows pair them with.
platform::TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  return platform::EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// With an empty format string, FormatDateTime writes the general form under the logger's settings:
// a dotted date, then the time to the millisecond. The time is left out only when it is exactly
// midnight, so one millisecond past midnight brings the whole time part back.
TEST(LoggerFormatSettings, GeneralDateTimeForm) {
  const platform::TFormatSettings fs = LoggerFormatSettings();
  struct Case {
    platform::TDateTime value;
    const char* text;
  } cases[] = {
      {At(2017, 5, 2, 14, 30, 5, 250), "2017.05.02 14:30:05.250"},
      {At(2017, 5, 3, 0, 0, 0, 0), "2017.05.03"},
      {At(2017, 5, 3, 0, 0, 0, 1), "2017.05.03 00:00:00.001"},
      {At(2017, 12, 31, 23, 59, 59, 999), "2017.12.31 23:59:59.999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(platform::FormatDateTime("", c.value, fs), c.text);
  }
  // The short date format writes only the date, so the 14:00 time of this value does not appear.
  EXPECT_EQ(platform::FormatDateTime(fs.ShortDateFormat, At(2017, 5, 2, 14, 0, 0, 0), fs),
            "2017.05.02");
}

// Every form the general writer produces must read back, and a date alone means midnight. Text
// after the "." that is no number counts as 0 ms instead of failing the read. An impossible
// calendar day, the empty string and a plain word fail.
TEST(TryStrToDateTime, ReadsTheWrittenFormsToTheMillisecond) {
  const platform::TFormatSettings fs = LoggerFormatSettings();
  struct Case {
    const char* text;
    bool ok;
    platform::TDateTime value;
  } cases[] = {
      {"2017.05.02 14:30:05.250", true, At(2017, 5, 2, 14, 30, 5, 250)},
      {"2017.05.02 14:30:05", true, At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30:05.abc", true, At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30", true, At(2017, 5, 2, 14, 30, 0, 0)},
      {"2017.05.03", true, At(2017, 5, 3, 0, 0, 0, 0)},
      {"2017.05.03 00:00:00.001", true, At(2017, 5, 3, 0, 0, 0, 1)},
      {"2017.02.30 14:30:05.250", false, 0},
      {"", false, 0},
      {"yesterday", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    // Starting from -1 shows that a successful read overwrites the value; after a failed read the
    // value is not checked.
    platform::TDateTime value = -1;
    // ASSERT stops at the first row whose success flag differs, since comparing its value would
    // mean nothing then.
    ASSERT_EQ(_TryStrToDateTime(c.text, value, fs), c.ok);
    if (c.ok) {
      // Values are compared in whole milliseconds, so two TDateTime doubles that name the same
      // millisecond compare equal.
      EXPECT_EQ(platform::DateTimeToMSecs(value), platform::DateTimeToMSecs(c.value));
    }
  }
}

// Whatever follows the "." after the time counts as milliseconds only as a
// decimal count of 0 to 999; a time stamp read must write back as the same
// moment.
TEST(TryStrToDateTime, MillisecondsAreADecimalCountWithinTheSecond) {
  const platform::TFormatSettings fs = LoggerFormatSettings();
  struct Case {
    const char* text;
    platform::TDateTime value;
  } cases[] = {
      {"2017.05.02 14:30:05.$FA", At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30:05.0x10", At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30:05.999999", At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30:05.-5", At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30:05. 250", At(2017, 5, 2, 14, 30, 5, 0)},
      {"2017.05.02 14:30:05.999", At(2017, 5, 2, 14, 30, 5, 999)},
      {"2017.05.02 14:30:05.0250", At(2017, 5, 2, 14, 30, 5, 250)},
      {"9999.12.31 23:59:59.999999", At(9999, 12, 31, 23, 59, 59, 0)},
  };
  // Each row is checked twice: first the moment its text reads as, then that the general writer's
  // text for that moment reads back to the same millisecond. For example ".0250" reads as 250 ms
  // and is written back as ".250". The last row shows that, even at the calendar's last second, an
  // out-of-range fraction drops to 0 rather than carrying into the next year.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    platform::TDateTime value = -1;
    ASSERT_TRUE(_TryStrToDateTime(c.text, value, fs));
    EXPECT_EQ(platform::DateTimeToMSecs(value), platform::DateTimeToMSecs(c.value));
    platform::TDateTime again = -1;
    ASSERT_TRUE(_TryStrToDateTime(platform::FormatDateTime("", value, fs), again, fs));
    EXPECT_EQ(platform::DateTimeToMSecs(again), platform::DateTimeToMSecs(value));
  }
}

// Time stamps before the day count's zero are negative TDateTime values. Each of these texts,
// including the date-only one for midnight, must come back character for character from the
// general writer.
TEST(TryStrToDateTime, StampsBeforeTheEpochReadAndWriteBack) {
  const platform::TFormatSettings fs = LoggerFormatSettings();
  for (const char* text : {"1800.01.01 06:00:00.000", "1899.12.29 18:30:00.250",
                           "1899.12.29 00:00:00.001", "0001.01.01 12:00:00.000", "1800.01.01"}) {
    SCOPED_TRACE(text);
    platform::TDateTime value = 0;
    ASSERT_TRUE(_TryStrToDateTime(text, value, fs));
    EXPECT_EQ(platform::FormatDateTime("", value, fs), text);
  }
  platform::TDateTime value = 0;
  // Here the read value is compared as the raw double, not in milliseconds, so it must be exactly
  // what EncodeDateTime builds.
  ASSERT_TRUE(_TryStrToDateTime("1800.01.01 06:00:00", value, fs));
  EXPECT_EQ(value, At(1800, 1, 1, 6, 0, 0, 0));
}

// Each row is checked in both directions. Empty stays empty; one and two trailing bytes get two
// and one "=" pads; three bytes need none. Multibyte UTF-8 is encoded byte by byte.
TEST(Base64, Utf8TextsRoundTrip) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"", ""},        {"Purgeway Service", "UHVyZ2V3YXkgU2VydmljZQ=="},
      {"a", "YQ=="},   {"ab", "YWI="},
      {"abc", "YWJj"}, {"\xC3\xA4\xC3\x9F\xE2\x82\xAC", "w6TDn+KCrA=="},  // ä ß €
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_EQ(encodeBase64(c.text), c.encoded);
    EXPECT_EQ(decodeBase64(c.encoded), c.text);
  }
}

// Any text that is not complete, canonical Base64 decodes to an empty string. This covers a wrong
// length, foreign characters, only pads, pads followed by more text, unused bits set in the last
// character, and line breaks.
TEST(Base64, MalformedTextDecodesToEmptyWithoutRaising) {
  for (const char* text : {"abc", "a*cd", "====", "YQ=", "not base64!", "AAAA----",
                           "AB==", "YR==", "YWJ=", "YQ==YQ==", "Y===", "YQ\r\n", "YQ=A"}) {
    SCOPED_TRACE(text);
    // The comparison sits inside EXPECT_NO_THROW, so a throw is reported as its own failure
    // instead of ending the test.
    EXPECT_NO_THROW(EXPECT_EQ(decodeBase64(text), ""));
  }
}

TEST(HexText, BytesAndBack) {
  // Each byte is written as two upper-case hex digits; reading accepts either case.
  EXPECT_EQ(convertBytesToString({0, 171, 255}), "00ABFF");
  EXPECT_EQ(convertBytesToString({}), "");
  EXPECT_EQ(convertStringToBytes("00abFF"), (TBytes{0, 171, 255}));
  EXPECT_EQ(convertStringToBytes(""), TBytes{});
  // At the first pair that is no hex number the rest stays 0.
  EXPECT_EQ(convertStringToBytes("1Fz0"), (TBytes{0x1F, 0}));
  // A bad first pair leaves the first byte 0 and the later pair unread. The result still has one
  // byte per pair of characters.
  EXPECT_EQ(convertStringToBytes("zz1F"), (TBytes{0, 0}));
}

// An odd count of hex digits cannot form whole bytes, so the call raises ENxLoggingConvertError
// with this exact text and class name. The FAIL after the call catches the case where nothing is
// raised.
TEST(HexText, OddLengthRaisesConvertError) {
  try {
    convertStringToBytes("ABC");
    FAIL() << "no error";
  } catch (const ENxLoggingConvertError& e) {
    EXPECT_EQ(e.Message(), "the string to convert is of wrong length, should be even.");
    EXPECT_EQ(e.ClassName(), "ENxLoggingConvertError");
  }
}

TEST(StrResetLength, CutsAtTheFirstNul) {
  // The length must be given because a plain literal would already end at the NUL. StrResetLength
  // cuts at the first NUL, and a string without one keeps its length.
  std::string s("host\0junk", 9);
  StrResetLength(s);
  EXPECT_EQ(s, "host");
  std::string whole = "host";
  StrResetLength(whole);
  EXPECT_EQ(whole, "host");
}

}  // namespace
