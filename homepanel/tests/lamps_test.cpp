// The appliance rules and their lamps, and the turn-on log.
#include <gtest/gtest.h>

#include <set>

#include "panel_fixture.h"

namespace homeport {
namespace {

using testing::PanelFixture;
using A = HomePanel::Appliance;

constexpr std::uint8_t kGreen = 1;
constexpr std::uint8_t kRed = 2;

std::set<A> lampsOn(const PanelFixture& f) {
  std::set<A> on;
  for (int a = 0; a < HomePanel::applianceCount; ++a) {
    if (f.panel.lamp(static_cast<A>(a)) == 1) on.insert(static_cast<A>(a));
  }
  return on;
}

TEST(Lamps, RulesAreStrictAtTheirThresholds) {
  struct Case {
    int inside, light;
    std::set<A> on;
  };
  // Daylight 50 keeps the light rules quiet unless a case is about them.
  const Case cases[] = {
      {90, 50, {A::atticVent, A::upperAirCon, A::ceilingFan, A::livingAirCon}},
      {91, 50, {A::atticFan, A::atticVent, A::upperAirCon, A::ceilingFan, A::livingAirCon}},
      {73, 50, {}},
      {74, 50, {A::ceilingFan, A::livingAirCon}},
      {76, 50, {A::ceilingFan, A::livingAirCon}},
      {77, 50, {A::upperAirCon, A::ceilingFan, A::livingAirCon}},
      {68, 50, {}},
      {67, 50, {A::upperHeat, A::areaHeat}},
      {60, 50, {A::upperHeat, A::areaHeat}},
      {59, 50, {A::upperHeat, A::areaHeat, A::furnace}},
      {48, 50, {A::upperHeat, A::areaHeat, A::furnace}},
      {47, 50, {A::upperHeat, A::areaHeat, A::furnace, A::hotWater}},
      {70, 40, {}},
      {70, 39, {A::hallLight}},
      {70, 25, {A::hallLight}},
      {70, 24, {A::hallLight, A::porchLight, A::growLights}},
      // Outside is inside − 25: the attic vent above 85, the greenhouse vent above 93.
      {85, 50, {A::upperAirCon, A::ceilingFan, A::livingAirCon}},
      {86, 50, {A::atticVent, A::upperAirCon, A::ceilingFan, A::livingAirCon}},
      {94, 50, {A::atticFan, A::atticVent, A::upperAirCon, A::ceilingFan, A::livingAirCon, A::greenhouseVent}},
      {116,
       29,
       {A::atticFan, A::atticVent, A::hallLight, A::upperAirCon, A::livingAirCon, A::ceilingFan, A::greenhouseFan,
        A::greenhouseVent, A::autoWater, A::waterLawn}},
      {115,
       29,
       {A::atticFan, A::atticVent, A::hallLight, A::upperAirCon, A::livingAirCon, A::ceilingFan, A::greenhouseVent}},
      {116,
       30,
       {A::atticFan, A::atticVent, A::hallLight, A::upperAirCon, A::livingAirCon, A::ceilingFan, A::greenhouseFan,
        A::greenhouseVent, A::autoWater}},
      // The car warmer needs it cold outside, light, and minutes left in the day.
      {54, 61, {A::upperHeat, A::areaHeat, A::furnace, A::warmCar}},
      {54, 60, {A::upperHeat, A::areaHeat, A::furnace}},
      {55, 61, {A::upperHeat, A::areaHeat, A::furnace}},
  };
  for (const Case& c : cases) {
    PanelFixture f;
    f.panel.startUp();
    f.panel.clockStep();  // the countdown: 2 minutes left
    f.dayPass(c.inside, c.light);
    EXPECT_EQ(lampsOn(f), c.on) << "inside " << c.inside << ", daylight " << c.light;
  }
}

TEST(Lamps, DrawnInTheColourOfTheirState) {
  PanelFixture f;
  f.panel.startUp();
  f.panel.clockStep();
  f.dayPass(91, 24);
  // The attic fan (63,9)-(67,13) is on; the attic vent (120,9)-(124,13) is off.
  for (int x = 63; x <= 67; ++x) {
    for (int y = 9; y <= 13; ++y) EXPECT_EQ(f.pixel(x, y), kGreen);
  }
  EXPECT_EQ(f.pixel(62, 9), kRed);  // the panel around it
  EXPECT_EQ(f.pixel(68, 13), kRed);
  EXPECT_EQ(f.pixel(26, 44), kRed);  // upper level heat: off at 91
  // The alarm lamps have no rule: always red by day.
  EXPECT_EQ(f.pixel(128, 122), kRed);
  EXPECT_EQ(f.pixel(265, 154), kRed);
  f.dayPass(70, 50);
  EXPECT_EQ(f.pixel(65, 11), kRed);
}

TEST(Lamps, GarageDoorShowsAPressOnceAndAHoldThroughout) {
  PanelFixture f;
  f.panel.startUp();
  f.panel.clockStep();
  f.dayPass(70, 50);
  EXPECT_EQ(f.panel.lamp(A::garageDoor), 2);
  // A press that ended between two passes, across a clock tick: one pass green.
  f.machine.setButton(Button::a1, true);
  f.clock.advanceTo(f.clock.now() + 2 * kSystemTick);
  f.machine.setButton(Button::a1, false);
  f.dayPass(70, 50);
  EXPECT_EQ(f.panel.lamp(A::garageDoor), 1);
  EXPECT_EQ(f.pixel(138, 181), kGreen);
  f.dayPass(70, 50);
  EXPECT_EQ(f.panel.lamp(A::garageDoor), 2);
  // Held: green in every pass.
  f.machine.setButton(Button::a1, true);
  for (int pass = 0; pass < 3; ++pass) {
    f.dayPass(70, 50);
    EXPECT_EQ(f.panel.lamp(A::garageDoor), 1) << pass;
  }
}

// A tap is down until the pass reads it: green in that pass alone, whether the pass
// finds it held (no clock tick yet) or latched (a tick has passed).
TEST(Lamps, GarageDoorShowsATapInOnePassOnly) {
  for (const Time wait : {Time{0}, 2 * kSystemTick, 600 * kSystemTick}) {
    SCOPED_TRACE(wait);
    PanelFixture f;
    f.panel.startUp();
    f.panel.clockStep();
    f.dayPass(70, 50);
    f.machine.tapButton(Button::a1);
    f.clock.advanceTo(f.clock.now() + wait);
    f.dayPass(70, 50);
    EXPECT_EQ(f.panel.lamp(A::garageDoor), 1);
    EXPECT_EQ(f.pixel(138, 181), kGreen);
    for (int pass = 0; pass < 3; ++pass) {
      f.clock.advanceTo(f.clock.now() + kSystemTick);
      f.dayPass(70, 50);
      EXPECT_EQ(f.panel.lamp(A::garageDoor), 2) << pass;
    }
    EXPECT_EQ(f.pixel(138, 181), kRed);
  }
}

TEST(TurnOnLog, OneLinePerOnPeriodInTableOrder) {
  PanelFixture f;
  f.panel.startUp();
  f.panel.clockStep();
  f.dayPass(70, 50);
  EXPECT_EQ(f.printed(), "");
  f.dayPass(91, 50);  // attic fan and ceiling fan come on together: table order
  f.dayPass(92, 50);  // still on: nothing more
  f.dayPass(90, 50);  // attic fan off, its flag clears; the ceiling fan stays on
  f.dayPass(91, 50);  // on again: a second attic fan line; the ceiling fan stayed on
  EXPECT_EQ(f.printed(), "ATTIC FAN ON AT 10:15:30  ATTIC TEMP IS  91 \r\n"
                         "LIVING AREA CEILING FAN ON AT 10:15:30  LIVING ROOM TEMP IS  91 \r\n"
                         "ATTIC FAN ON AT 10:15:30  ATTIC TEMP IS  91 \r\n");
}

TEST(TurnOnLog, EachLogLineCarriesItsOwnReading) {
  PanelFixture f;
  f.panel.startUp();
  f.panel.clockStep();
  f.dayPass(47, 24);
  f.dayPass(116, 50);
  EXPECT_EQ(f.printed(), "HOTWATER HEATER ON AT 10:15:30  WATER TEMP IS  127 \r\n"
                         "GREENHOUSE GROW LIGHTS ARE ON AT 10:15:30  DAYLIGHT IS A  24 \r\n"
                         "ATTIC FAN ON AT 10:15:30  ATTIC TEMP IS  116 \r\n"
                         "LIVING AREA CEILING FAN ON AT 10:15:30  LIVING ROOM TEMP IS  116 \r\n"
                         "GREENHOUSE FAN ON AT 10:15:30  GREENHOUSE TEMP IS  91 \r\n");
}

}  // namespace
}  // namespace homeport
