#include <gtest/gtest.h>

#include "errors.h"
#include "gameport.h"

namespace homeport {
namespace {

constexpr int kLatchA1 = 0;
constexpr int kNowA1 = 1;

// A moment between two system clock ticks.
Time between(int tick) { return tick * kSystemTick + kSystemTick / 2; }

TEST(Buttons, CurrentStateFollowsTheButtonExactly) {
  GamePort port;
  port.enableButtons(0);
  EXPECT_EQ(port.readButton(kNowA1, 10), 0);
  port.setButton(Button::a1, true, 20);
  EXPECT_EQ(port.readButton(kNowA1, 21), -1);
  port.setButton(Button::a1, false, 30);  // shorter than a tick: the state saw it anyway
  EXPECT_EQ(port.readButton(kNowA1, 31), 0);
}

TEST(Buttons, LatchesAreSetOnlyAtClockTicks) {
  GamePort port;
  port.enableButtons(between(0));
  // A press that begins and ends between two ticks is missed by the latch.
  port.setButton(Button::a1, true, between(0) + 1);
  port.setButton(Button::a1, false, between(0) + 2);
  EXPECT_EQ(port.readButton(kLatchA1, between(1)), 0);
  // Down across a tick: latched, and reading clears it.
  port.setButton(Button::a1, true, between(1));
  port.setButton(Button::a1, false, between(2));
  EXPECT_EQ(port.readButton(kLatchA1, between(3)), -1);
  EXPECT_EQ(port.readButton(kLatchA1, between(4)), 0);
  // Held down: −1 again each time a tick has passed since the last reading.
  port.setButton(Button::a1, true, between(4) + 1);
  EXPECT_EQ(port.readButton(kLatchA1, between(4) + 2), 0);
  EXPECT_EQ(port.readButton(kLatchA1, between(5)), -1);
  EXPECT_EQ(port.readButton(kLatchA1, between(5) + 1), 0);
  EXPECT_EQ(port.readButton(kLatchA1, between(6)), -1);
}

TEST(Buttons, TicksFallAtExactMultiplesOfTheirPeriod) {
  GamePort port;
  port.enableButtons(0);
  port.setButton(Button::b2, true, kSystemTick - 5);
  port.setButton(Button::b2, false, kSystemTick);  // a change at a tick comes before it
  EXPECT_EQ(port.readButton(6, kSystemTick + 10), 0);
  port.setButton(Button::b2, true, kSystemTick + 20);
  port.setButton(Button::b2, false, 2 * kSystemTick + 1);
  EXPECT_EQ(port.readButton(6, 2 * kSystemTick + 2), -1);
  port.setButton(Button::b2, true, 2 * kSystemTick + 1);  // down just after a tick
  EXPECT_EQ(port.readButton(6, 3 * kSystemTick - 1), 0);
  EXPECT_EQ(port.readButton(6, 3 * kSystemTick), -1);
}

TEST(Buttons, EachReadingNamesItsButton) {
  GamePort port;
  port.enableButtons(0);
  port.setButton(Button::b1, true, 1);
  port.setButton(Button::a2, true, 1);
  // n: A1 latch, A1, B1 latch, B1, A2 latch, A2, B2 latch, B2.
  const int expected[8] = {0, 0, -1, -1, -1, -1, 0, 0};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(port.readButton(n, kSystemTick + 1), expected[n]) << n;
}

TEST(Buttons, WatchMustBeOnAndTheNumberInRange) {
  GamePort port;
  port.setButton(Button::a1, true, 0);
  EXPECT_THROW(port.readButton(kNowA1, 5), ServiceError);
  port.enableButtons(between(0));
  // Enabling again clears no latch.
  port.enableButtons(between(1));
  EXPECT_EQ(port.readButton(kLatchA1, between(1)), -1);
  for (int n : {-1, 8}) {
    try {
      port.readButton(n, between(2));
      ADD_FAILURE() << n;
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.code(), err::kIllegalFunctionCall);
    }
  }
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
