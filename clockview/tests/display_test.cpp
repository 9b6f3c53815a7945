// The clock display on a machine with no outside: its layout, the timer value against
// the seconds, and the quit keys.
#include <gtest/gtest.h>

#include <string>

#include "clockview.h"
#include "keyboard.h"
#include "machine_fixture.h"

namespace homeport {
namespace {

// The fixture base is built before view, so its machine exists when view takes it; startUp then
// runs once, and each test begins on a prepared screen.
struct Display : testing::MachineFixture {
  explicit Display(WallTime start = WallTime{2026, 12, 22, 10, 15, 0, 0}) : MachineFixture(start) { view.startUp(); }
  // One round of run() in the same order but without readKey, so a test decides for itself when a
  // key is taken.
  void pass() {
    view.showTime();
    view.showTimer();
    view.showDate();
  }
  void setTime(int hour, int minute, int second, int hundredths = 0) { moveClockTo(hour, minute, second, hundredths); }
  // Columns 13–20 of row 19: the timer value with its blanks.
  std::string timerCells() const { return row(19).substr(12, 8); }

  ClockView view{machine};
};

TEST(ClockViewLayout, DateTimeAndTimerUnderTheirCaptionsInGreyOnRed) {
  // Month, day, hour and minute are single digits, to show the zero padding; second 18 gives 18 +
  // 41.44 = 59.44.
  Display d(WallTime{2026, 3, 7, 9, 5, 18, 0});
  d.pass();
  EXPECT_EQ(d.machine.screen().mode(), ScreenMode::medium);
  EXPECT_EQ(d.machine.screen().colourOf(0), adapterColour(4));  // red
  EXPECT_EQ(d.machine.screen().colourOf(3), adapterColour(7));  // light grey
  const std::string blank(40, ' ');
  const std::string expected[25] = {
      blank,
      "       CURRENT SYSTEM DATE              ",
      blank,
      "            03-07-2026                  ",
      blank,
      blank,
      blank,
      blank,
      "       CURRENT SYSTEM TIME              ",
      blank,
      "              09:05:18                  ",
      blank,
      blank,
      blank,
      blank,
      "       CURRENT ONBOARD TIMER VALUE      ",
      blank,
      blank,
      "             59.44                      ",
      blank,
      blank,
      blank,
      blank,
      blank,
      blank,
  };
  // Comparing whole rows, blank ones included, also catches text that strays outside the captions
  // and values.
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(d.row(r), expected[r - 1]) << "row " << r;
}

TEST(ClockViewTimer, ClimbsWithTheSecondsAndFallsBackAtTheMinute) {
  Display d;
  struct Step {
    int minute, second, hundredths;
    std::string time, timer;
  };
  // The steps share one screen that is never cleared between them, so their order matters: 100.44
  // has to come just before 41.44 to show what the longer value leaves behind.
  const Step steps[] = {
      {15, 0, 0, "10:15:00", " 41.44  "},
      {15, 18, 0, "10:15:18", " 59.44  "},
      {15, 58, 0, "10:15:58", " 99.44  "},
      {15, 59, 0, "10:15:59", " 100.44 "},
      // Column 20 keeps the trailing blank of 100.44: no stale digit.
      {16, 0, 0, "10:16:00", " 41.44  "},
      {16, 58, 49, "10:16:58", " 99.44  "},
      // Rounded to the second with a carry: the seconds never read 60.
      {16, 59, 50, "10:17:00", " 41.44  "},
  };
  for (const Step& s : steps) {
    d.setTime(10, s.minute, s.second, s.hundredths);
    d.pass();
    EXPECT_EQ(d.row(11).substr(14, 8), s.time);
    EXPECT_EQ(d.timerCells(), s.timer) << "at " << s.time;
  }
}

TEST(ClockViewTimer, EveryOneOfTheSixtyValuesEndsIn44) {
  Display d;
  // showTimer reads the clock itself, so the other steps aren't needed. The whole part is s + 41:
  // second 0 gives 41.44 and second 59 gives 100.44.
  for (int s = 0; s < 60; ++s) {
    d.setTime(10, 15, s);
    d.view.showTimer();
    EXPECT_EQ(numberText(d.view.timer()), " " + std::to_string(s + 41) + ".44") << "second " << s;
  }
}

TEST(ClockViewKeys, OnlyQEndsTheRunAndOtherKeysAreReadOnePerPass) {
  Display d;
  for (const std::string& key : {std::string("x"), *keyTextForName("F1"), std::string("Q")}) d.machine.typeKey(key);
  d.machine.ctrlBreak();  // read first, before the queue
  int passes = 0;
  int status = -1;
  try {
    // The limit of ten stops the test from looping forever if Q is never taken; status would then
    // still be -1.
    for (; passes < 10; ++passes) {
      d.pass();
      // The throw on Q skips the increment, so passes counts only the rounds that went on.
      d.view.readKey();
    }
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(passes, 3) << "Ctrl-Break, x and F1 dropped, one per pass; Q in the fourth";

  // The first program has ended, so the small q gets a fresh display.
  Display lower;
  lower.machine.typeKey("q");
  EXPECT_THROW(lower.view.readKey(), ProgramExit);
}

}  // namespace
}  // namespace homeport
