// The game port as the window's controls set it: axes clamped and remembered for when
// they are connected again, the program's resting values at start; a tap.
#include "window/port_controls.h"

#include <gtest/gtest.h>

#include "events/carry_out.h"
#include "machine_fixture.h"

namespace homeport {
namespace {

struct Controls : testing::MachineFixture, ::testing::Test {
  static Wiring resting70() {
    Wiring wiring;
    wiring.resting[0] = 70;
    return wiring;
  }
  std::optional<int> sensor(int axis) { return machine.gamePort().sensor(axis); }

  PortControls controls{resting70()};
};

TEST_F(Controls, AnAxisConnectedAgainComesBackAtWhatTheWindowLastGaveIt) {
  controls.connect(0, true, machine);
  controls.connect(1, true, machine);
  EXPECT_EQ(sensor(0), 70) << "the program's resting value";
  EXPECT_EQ(sensor(1), 128) << "the middle, where the program names none";
  struct Case {
    int set;
    int kept;
  };
  for (const Case c : {Case{300, 255}, Case{-4, 0}, Case{91, 91}}) {
    controls.setAxis(0, c.set, machine);
    EXPECT_EQ(sensor(0), c.kept);
    controls.connect(0, false, machine);
    EXPECT_EQ(sensor(0), std::nullopt);
    EXPECT_EQ(controls.remembered(0), c.kept);
    controls.connect(0, true, machine);
    EXPECT_EQ(sensor(0), c.kept);
  }
  // A script's value is the script's: the window still brings back its own.
  tryCarryOut(event::SetAxis{0, 12}, machine.clock().now(), machine);
  controls.connect(0, false, machine);
  controls.connect(0, true, machine);
  EXPECT_EQ(sensor(0), 91);
}

// The panel's short click: down for the program's one reading, whatever time passes
// before it comes, then up; a button a hand holds stays the hand's.
TEST_F(Controls, ATapIsDownUntilTheProgramReadsItAndLeavesAHeldButtonHeld) {
  machine.gamePort().enableButtons(machine.clock().now());
  controls.tap(Button::a1, machine);
  EXPECT_TRUE(machine.gamePort().buttonDown(Button::a1));
  EXPECT_EQ(machine.gamePort().readButton(1, machine.clock().now()), -1);
  EXPECT_FALSE(machine.gamePort().buttonDown(Button::a1));
  EXPECT_EQ(machine.gamePort().readButton(1, machine.clock().now()), 0);

  controls.hold(PortControls::Hand::pads, Button::a2, true, machine);
  controls.tap(Button::a2, machine);
  EXPECT_EQ(machine.gamePort().readButton(5, machine.clock().now()), -1);  // A2's state
  EXPECT_TRUE(machine.gamePort().buttonDown(Button::a2)) << "the pad still holds it";
  controls.hold(PortControls::Hand::pads, Button::a2, false, machine);
  EXPECT_FALSE(machine.gamePort().buttonDown(Button::a2));
}

}  // namespace
}  // namespace homeport
