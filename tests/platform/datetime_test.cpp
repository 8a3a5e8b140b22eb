/*
 * Checks the serial date type through the platform headers. Known days round-trip through
 * EncodeDate and DecodeDate with 1899-12-30 as 0, and invalid parts fail or throw EConvertError.
 * The last millisecond of a day stays on that day, a timespec round trip keeps milliseconds, and
 * Sleep on an installed fake clock advances Now().
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/fake_clock.h"

using namespace platform;

TEST(DateTime, EncodeDecodeRoundTripsKnownDays) {
  struct Case {
    int y, m, d;
    double serial;
  } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 2, 29, 36585}, {2017, 5, 2, 42857},
      {2024, 12, 31, 45657}, {1, 1, 1, -693593},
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

TEST(DateTime, InvalidPartsAreRejected) {
  TDateTime v;
  EXPECT_FALSE(TryEncodeDate(2017, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(2017, 13, 1, v));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  // April has 30 days, so the throwing form must raise rather than roll over into May 1.
  EXPECT_THROW(EncodeDate(2017, 4, 31), EConvertError);
}

TEST(DateTime, LastMillisecondOfDayStaysOnThatDay) {
  TDateTime t = EncodeDateTime(2017, 5, 2, 23, 59, 59, 999);
  int y, m, d, h, n, s, ms;
  DecodeDate(t, y, m, d);
  DecodeTime(t, h, n, s, ms);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(ms, 999);
  EXPECT_EQ(DateOf(t), EncodeDate(2017, 5, 2));
  // One millisecond after 23:59:59.999 must land on the next day.
  EXPECT_EQ(DateOf(IncMilliSecond(t, 1)), EncodeDate(2017, 5, 3));
  EXPECT_EQ(TruncToMinute(t), EncodeDateTime(2017, 5, 2, 23, 59, 0, 0));
}

TEST(DateTime, TimespecRoundTripKeepsMilliseconds) {
  TDateTime t = EncodeDateTime(2021, 7, 14, 10, 30, 5, 250);
  EXPECT_EQ(DateTimeToMSecs(DateTimeFromTimespec(TimespecFromDateTime(t))), DateTimeToMSecs(t));
}

TEST(Clock, FakeClockSleepAdvancesTime) {
  // 10 ms before midnight, so a 50 ms Sleep crosses into May 3.
  TFakeClock fake(EncodeDateTime(2017, 5, 2, 23, 59, 59, 990));
  ScopedClock scope(fake);
  Sleep(50);
  EXPECT_EQ(DateOf(Now()), EncodeDate(2017, 5, 3));
  EXPECT_EQ(fake.SleepCount(), 1);
}
