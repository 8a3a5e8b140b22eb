/*
 * Checks the integer text conversions: TryStrToInt for 32-bit values with an optional sign,
 * leading blanks and "$" or "0x" hex prefixes; TryStrToInt64 and IntToStr at the 64-bit limits;
 * the EConvertError message from StrToInt; and TryDecimalToInt64, which takes signed decimal
 * digits only, with no blanks. Each table-driven test seeds the output with a sentinel, so a
 * refused text can be seen to leave it untouched.
 */
#include "platform/text/int_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

using namespace platform;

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
    // -99 is no case's expected value, so finding it after a refusal shows the call wrote nothing
    // to v.
    int v = -99;
    // ASSERT ends the whole test on a wrong verdict, so the value check never runs against a
    // mismatched result.
    ASSERT_EQ(TryStrToInt(c.text, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : -99);
  }
}

TEST(Integers, Int64RangeAndStrToIntError) {
  int64_t v = 0;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", v));
  EXPECT_EQ(v, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", v));
  EXPECT_EQ(v, INT64_MIN);
  // One above INT64_MAX must be refused rather than wrapped round to a negative value.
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

TEST(Integers, DecimalOnlyReaderRefusesHexBlanksAndOverflow) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0},
      {"250", true, 250},
      {"-42", true, -42},
      {"+7", true, 7},
      {"007", true, 7},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 0},
      {"-9223372036854775809", false, 0},
      {"$10", false, 0},
      {"0x10", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"1e3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    // 99 plays the same sentinel part as -99 above; trailing and leading blanks are refused here,
    // unlike TryStrToInt.
    int64_t value = 99;
    EXPECT_EQ(TryDecimalToInt64(c.text, value), c.ok);
    EXPECT_EQ(value, c.ok ? c.value : 99);  // unchanged on failure
  }
}
