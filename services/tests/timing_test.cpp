#include "timing.h"

#include <gtest/gtest.h>

#include "clock.h"

namespace homeport {
namespace {

TEST(WallTime, ElapsedTimeCarriesIntoTheDate) {
  const WallTime newYearsEve{2026, 12, 31, 23, 59, 59, 70};
  EXPECT_EQ(wallTimeAfter(newYearsEve, 0), newYearsEve);
  EXPECT_EQ(wallTimeAfter(newYearsEve, 30 * kUnitsPerSecond / 100), (WallTime{2027, 1, 1, 0, 0, 0, 0}));
  // A moment between two hundredths shows the earlier one.
  EXPECT_EQ(wallTimeAfter(newYearsEve, kUnitsPerSecond / 100 - 1), newYearsEve);
  EXPECT_EQ(wallTimeAfter(WallTime{2028, 2, 28, 12, 0, 0, 0}, 86400 * kUnitsPerSecond),
            (WallTime{2028, 2, 29, 12, 0, 0, 0}));
}

// The script's clock line takes years 0001-9999, the date service writes four digits:
// the clock stops at the last hundredth of year 9999 rather than roll to 0000.
TEST(WallTime, TheClockStopsAtTheEndOfYear9999) {
  const WallTime last{9999, 12, 31, 23, 59, 58, 0};
  EXPECT_EQ(wallTimeAfter(last, kUnitsPerSecond), (WallTime{9999, 12, 31, 23, 59, 59, 0}));
  for (const Time later : {2 * kUnitsPerSecond, 3 * kUnitsPerSecond, 86'400 * 400 * kUnitsPerSecond}) {
    const WallTime t = wallTimeAfter(last, later);
    EXPECT_EQ(t, kLastWallTime);
    EXPECT_TRUE(isValidWallTime(t));
    EXPECT_EQ(dateOfDayText(t), "12-31-9999");
  }
  VirtualClock clock(last);
  clock.advanceTo(10 * kUnitsPerSecond);
  EXPECT_EQ(dateOfDayText(clock.wallTime()), "12-31-9999");
  // The time of day rounds as at the end of any day.
  EXPECT_EQ(timeOfDayText(clock.wallTime()), "00:00:00");
  EXPECT_TRUE(isValidWallTime(kLastWallTime));
  EXPECT_FALSE(isValidWallTime(WallTime{10000, 1, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(isValidWallTime(WallTime{0, 1, 1, 0, 0, 0, 0}));
}

TEST(TimeOfDay, RoundsToTheSecondWithItsCarries) {
  struct Case {
    WallTime at;
    const char* time;
    const char* date;
  };
  const Case cases[] = {
      {{2026, 12, 31, 23, 59, 59, 70}, "00:00:00", "12-31-2026"},
      {{2026, 12, 31, 23, 59, 59, 49}, "23:59:59", "12-31-2026"},
      {{2027, 1, 2, 12, 5, 9, 49}, "12:05:09", "01-02-2027"},
      {{2027, 1, 2, 12, 5, 9, 50}, "12:05:10", "01-02-2027"},
      {{2027, 1, 2, 10, 59, 59, 50}, "11:00:00", "01-02-2027"},
      {{2027, 1, 2, 10, 16, 59, 99}, "10:17:00", "01-02-2027"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(timeOfDayText(c.at), c.time);
    EXPECT_EQ(dateOfDayText(c.at), c.date);
  }
}

}  // namespace
}  // namespace homeport
