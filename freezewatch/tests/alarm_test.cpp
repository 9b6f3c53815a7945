// The readings, the alarm once per cold spell, and the erase boxes around it.
#include <gtest/gtest.h>

#include <vector>

#include "watch_fixture.h"

namespace homeport {
namespace {

using testing::WatchFixture;

TEST(FreezeAlarm, OncePerColdSpellAndReArmedOnlyAbove50) {
  struct Case {
    const char* what;
    std::vector<int> outside;
    std::size_t alarms;
    bool given;
    bool lineShown;
  };
  const Case cases[] = {
      {"freezing at start alarms in the first pass", {32}, 1, true, true},
      {"33 is not freezing", {33}, 0, false, false},
      {"the alarm line stays while it freezes", {32, 20, 0}, 1, true, true},
      {"33 wipes the alarm line but does not re-arm", {32, 33, 32}, 1, true, false},
      {"back into freezing from 33-50 stays quiet", {20, 40, 25}, 1, true, false},
      {"50 does not re-arm", {32, 50, 32}, 1, true, false},
      {"51 re-arms", {32, 51, 32}, 2, true, true},
      {"re-armed and warm", {32, 51}, 1, false, true},
  };
  for (const Case& c : cases) {
    WatchFixture f;
    for (const int o : c.outside) f.pass(o);
    EXPECT_EQ(f.alarmsPrinted(), c.alarms) << c.what;
    EXPECT_EQ(f.watch.alarmIsGiven(), c.given) << c.what;
    EXPECT_EQ(f.alarmLineShown(), c.lineShown) << c.what;
  }
}

// A pass that re-arms has no alarm given when the alert band is due, so the alarm line
// of the last spell outlasts the re-arm and goes only after the next alarm.
TEST(FreezeAlarm, StraightFromFreezingToAbove50KeepsTheAlarmLine) {
  WatchFixture f;
  f.passes({20, 60, 60});
  EXPECT_FALSE(f.watch.alarmIsGiven());
  EXPECT_TRUE(f.alarmLineShown());
  f.pass(10);
  EXPECT_EQ(f.alarmsPrinted(), 2U);
  f.pass(40);
  EXPECT_FALSE(f.alarmLineShown());
}

TEST(FreezeAlarm, PrintsTheReadingAndTheTimeAfterTheBeeps) {
  WatchFixture f(WallTime{2026, 1, 15, 6, 29, 59, 0});
  f.pass(0);
  f.passes({40, 51, 7});
  // Five beeps run 0.88 s before the time is read: 06:29:59.88 reads as 06:30:00. The
  // second alarm's beeps wait for the last of the first to end: 06:30:00.98.
  EXPECT_EQ(f.paper.bytes(), "OUTSIDE TEMPERATURE IS BELOW FREEZING\r\n"
                             "TEMPERATURE IS  0  AT 06:30:00\r\n"
                             "OUTSIDE TEMPERATURE IS BELOW FREEZING\r\n"
                             "TEMPERATURE IS  7  AT 06:30:01\r\n");
}

TEST(FreezeAlarm, ReadingsAreRewrittenInPlaceWithoutClearing) {
  WatchFixture f;
  EXPECT_EQ(f.row(5).substr(7, 26), "INSIDE ROOM TEMPERATURE /F");
  EXPECT_EQ(f.row(14).substr(7, 26), "OUTSIDE AIR TEMPERATURE /F");
  f.pass(45, 123);
  EXPECT_EQ(f.row(8).substr(18, 5), " 123 ");
  EXPECT_EQ(f.row(17).substr(18, 4), " 45 ");
  f.pass(45, 7);  // two digits shorter: the old last digit stands
  EXPECT_EQ(f.row(8).substr(18, 5), " 7 3 ");
}

// The screen is painted in colour 3 first, so that every pixel a box leaves alone shows.
TEST(FreezeAlarm, EraseBoxesCoverExactlyTheirCornersAndWhenTheyAreDue) {
  struct Pixel {
    int x, y;
    bool wiped;
  };
  const Pixel topBand[] = {{3, 2, true},     {318, 30, true},  {2, 2, false},  {3, 1, false},
                           {319, 30, false}, {318, 31, false}, {160, 16, true}};
  const Pixel alertBand[] = {{45, 160, true},  {280, 179, true},  {44, 170, false}, {281, 170, false},
                             {45, 159, false}, {280, 180, false}, {160, 170, true}};
  const auto paint = [](WatchFixture& f) { f.machine.screen().fillBox(0, 0, 319, 199, 3); };
  const auto check = [](const WatchFixture& f, const auto& pixels, bool drawn, const char* what) {
    for (const Pixel& p : pixels) {
      EXPECT_EQ(f.pixel(p.x, p.y), drawn && p.wiped ? 0 : 3) << what << " at " << p.x << "," << p.y;
    }
  };

  WatchFixture f;
  paint(f);
  f.pass(45);  // armed: the top band only
  check(f, topBand, true, "armed");
  check(f, alertBand, false, "armed");

  f.pass(20);  // the alarm: no band after it in this pass
  paint(f);
  f.pass(40);  // alarm given and above freezing: the alert band only
  check(f, topBand, false, "given, above freezing");
  check(f, alertBand, true, "given, above freezing");

  paint(f);
  f.pass(30);  // alarm given and freezing: neither
  check(f, topBand, false, "given, freezing");
  check(f, alertBand, false, "given, freezing");

  paint(f);
  f.pass(51);  // re-armed before anything is drawn
  check(f, topBand, true, "re-armed");
  check(f, alertBand, false, "re-armed");
}

}  // namespace
}  // namespace homeport
