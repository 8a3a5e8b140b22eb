/*
 * Checks the serial date type: day 0 is 1899-12-30, and the fraction holds the time of day. Known
 * days round-trip through EncodeDate and DecodeDate. Invalid parts are refused by the Try forms
 * and raise EConvertError otherwise. The last millisecond of a day must not spill into the next
 * one. Before the epoch, the integer part is the day and the fraction counts the time away from
 * zero, and every routine, including millisecond arithmetic, must read values that way.
 */
#include "platform/dates/datetime.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dates/clock.h"
#include "platform/dates/fake_clock.h"
#include "platform/rtl/exceptions.h"

using namespace platform;

// Worked numbers: 1900-01-01 is 2 because 1899-12-31 is 1, and 2000-02-29 exists because 2000 is a
// leap year.
TEST(DateTime, EncodeDecodeRoundTripsKnownDays) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0},   {1900, 1, 1, 2},       {2000, 2, 29, 36585},
      {2017, 5, 2, 42857}, {2024, 12, 31, 45657}, {1, 1, 1, -693593},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    int y, m, d;
    DecodeDate(c.serial, y, m, d);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
}

// 2017 is not a leap year, so February 29 is refused. Hour 24 is out of range even with zero
// minutes.
TEST(DateTime, InvalidPartsAreRejected) {
  TDateTime v;
  EXPECT_FALSE(TryEncodeDate(2017, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(2017, 13, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_THROW(EncodeDate(2017, 4, 31), EConvertError);
}

// Decoding 23:59:59.999 must keep day 2 and 999 ms rather than rounding up to the next day. Adding
// one millisecond does cross into May 3.
TEST(DateTime, LastMillisecondOfDayStaysOnThatDay) {
  TDateTime t = EncodeDateTime(2017, 5, 2, 23, 59, 59, 999);
  int y, m, d, h, n, s, ms;
  DecodeDate(t, y, m, d);
  DecodeTime(t, h, n, s, ms);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(ms, 999);
  EXPECT_EQ(DateOf(t), EncodeDate(2017, 5, 2));
  EXPECT_EQ(DateOf(IncMilliSecond(t, 1)), EncodeDate(2017, 5, 3));
  EXPECT_EQ(TruncToMinute(t), EncodeDateTime(2017, 5, 2, 23, 59, 0, 0));
}

// The round trip through a timespec must keep the 250 ms, compared as millisecond counts.
TEST(DateTime, TimespecRoundTripKeepsMilliseconds) {
  TDateTime t = EncodeDateTime(2021, 7, 14, 10, 30, 5, 250);
  EXPECT_EQ(DateTimeToMSecs(DateTimeFromTimespec(TimespecFromDateTime(t))), DateTimeToMSecs(t));
}

// The fake clock starts 10 ms before midnight, so one 50 ms Sleep moves Now() into May 3 and is
// counted once.
TEST(Clock, FakeClockSleepAdvancesTime) {
  TFakeClock fake(EncodeDateTime(2017, 5, 2, 23, 59, 59, 990));
  ScopedClock scope(fake);
  Sleep(50);
  EXPECT_EQ(DateOf(Now()), EncodeDate(2017, 5, 3));
  EXPECT_EQ(fake.SleepCount(), 1);
}

// Before 1899-12-30 the integer part is the day and the fraction, away from
// zero, the time of day; every routine must read a value the same way.
TEST(DateTime, ValuesBeforeTheEpochKeepTheirDayAndTimeOfDay) {
  struct Case {
    const char* name;
    int y, mo, d, h, mi, s, ms;
    double serial;
  } cases[] = {
      {"day before the epoch, 06:00", 1899, 12, 29, 6, 0, 0, 0, -1.25},
      {"two days before, 18:00", 1899, 12, 28, 18, 0, 0, 0, -2.75},
      {"1800-01-01 06:00", 1800, 1, 1, 6, 0, 0, 0, -36522.25},
      {"first day, 12:00", 1, 1, 1, 12, 0, 0, 0, -693593.5},
      {"epoch day, 06:00", 1899, 12, 30, 6, 0, 0, 0, 0.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Worked numbers: -1.25 is day -1 (1899-12-29) plus 0.25 of a day away from zero, which is
    // 06:00. Likewise -2.75 is 1899-12-28 at 18:00.
    const TDateTime v = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(v, c.serial);
    int y, mo, d, h, mi, s, ms;
    DecodeDate(c.serial, y, mo, d);
    DecodeTime(c.serial, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}));
    // DateOf and TimeOf must split a value by the same rule that DecodeDate and DecodeTime use.
    EXPECT_EQ(DateOf(v), EncodeDate(c.y, c.mo, c.d));
    EXPECT_EQ(TimeOf(v), EncodeTime(c.h, c.mi, c.s, c.ms));
  }
  // -0.25 is the epoch day at 06:00 as well, as the convention has it.
  int h, mi, s, ms;
  // -0.25 has integer part 0, the epoch day, so its fraction gives 06:00 as well rather than a
  // time on the day before.
  DecodeTime(-0.25, h, mi, s, ms);
  EXPECT_EQ(h, 6);
}

// Arithmetic uses a straight millisecond count. One millisecond after 1899-12-29 23:59:59.999 is
// exactly 0.0, and 06:00 on that day is 18 hours of milliseconds below zero.
TEST(DateTime, ArithmeticRunsStraightAcrossTheEpoch) {
  const TDateTime lastOfDay = EncodeDateTime(1899, 12, 29, 23, 59, 59, 999);
  EXPECT_EQ(IncMilliSecond(lastOfDay, 1), 0.0);
  EXPECT_EQ(IncMilliSecond(0.0, -1), lastOfDay);
  EXPECT_EQ(DateTimeToMSecs(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0)), -18 * 3600 * 1000);
  EXPECT_EQ(IncMilliSecond(EncodeDateTime(1800, 1, 1, 6, 0, 0, 0), 250),
            EncodeDateTime(1800, 1, 1, 6, 0, 0, 250));
  EXPECT_EQ(TruncToMinute(EncodeDateTime(1800, 1, 1, 6, 0, 30, 0)),
            EncodeDateTime(1800, 1, 1, 6, 0, 0, 0));
  EXPECT_EQ(DayOfWeek(-1.25), 6);  // 1899-12-29 was a Friday
}
