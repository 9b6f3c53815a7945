// The game controllers as the window takes them: a stick's axis and a button reach
// the machine through the window's port controls, beside the panel's own hands, and
// a pad unplugged lets go of what it held.
#include "window/game_pads.h"

#include <gtest/gtest.h>

#include "machine_fixture.h"
#include "window/port_controls.h"

namespace homeport {
namespace {

struct Pads : testing::MachineFixture, ::testing::Test {
  std::optional<int> sensor(int axis) { return machine.gamePort().sensor(axis); }
  bool down(Button b) { return machine.gamePort().buttonDown(b); }

  PortControls controls{Wiring{}};
  GamePads pads{controls};
};

TEST_F(Pads, AStickTakesItsAxisOverButNotByTrembling) {
  pads.added(1, "pad");
  pads.axisMoved(1, 0, 200, machine);
  EXPECT_EQ(sensor(0), 200);
  controls.setAxis(0, 90, machine);  // the panel's slider
  for (const int tremble : {201, 199, 200}) {
    pads.axisMoved(1, 0, tremble, machine);
    EXPECT_EQ(sensor(0), 90) << "a stick at rest took the axis at " << tremble;
  }
  pads.axisMoved(1, 0, 210, machine);
  EXPECT_EQ(sensor(0), 210);
  // Pushed to its stop, a stick reaches the end of the scale, however close it was.
  pads.axisMoved(1, 1, 254, machine);
  pads.axisMoved(1, 1, 255, machine);
  EXPECT_EQ(sensor(1), 255);
  pads.axisMoved(1, 1, 1, machine);
  pads.axisMoved(1, 1, 0, machine);
  EXPECT_EQ(sensor(1), 0);
  // A pad with more sticks than the port has axes.
  EXPECT_NO_THROW(pads.axisMoved(1, 4, 100, machine));
}

TEST_F(Pads, OneUnpluggedLeavesItsAxesWithNothingConnectedAtTheirLastValues) {
  pads.added(1, "left");
  pads.added(2, "right");
  pads.axisMoved(1, 0, 40, machine);
  pads.axisMoved(2, 0, 60, machine);
  pads.axisMoved(2, 1, 80, machine);
  pads.removed(2, machine);
  EXPECT_EQ(pads.names(), std::vector<std::string>{"left"});
  EXPECT_EQ(sensor(0), 60) << "the other pad still drives axis 0";
  EXPECT_EQ(sensor(1), std::nullopt);
  // The panel's tick box connects it again at what the pad last gave it.
  controls.connect(1, true, machine);
  EXPECT_EQ(sensor(1), 80);
  // The gone pad's last value no longer holds back another's first small move.
  pads.axisMoved(1, 1, 81, machine);
  EXPECT_EQ(sensor(1), 81);
  pads.removed(7, machine);  // never plugged in
  EXPECT_EQ(pads.names(), std::vector<std::string>{"left"});
}

TEST_F(Pads, AButtonIsDownWhileAnyHandHoldsIt) {
  pads.added(1, "left");
  pads.added(2, "right");
  pads.buttonChanged(1, Button::a1, true, machine);
  pads.buttonChanged(2, Button::a1, true, machine);
  pads.buttonChanged(2, Button::b2, true, machine);
  EXPECT_TRUE(down(Button::a1));
  EXPECT_TRUE(down(Button::b2));
  pads.buttonChanged(1, Button::a1, false, machine);
  EXPECT_TRUE(down(Button::a1)) << "the right pad still holds A1";
  controls.hold(PortControls::Hand::panel, Button::a1, true, machine);  // locked on the panel
  pads.removed(2, machine);
  EXPECT_TRUE(down(Button::a1)) << "the panel still holds A1";
  EXPECT_FALSE(down(Button::b2)) << "the pad that held B2 is gone";
  controls.hold(PortControls::Hand::panel, Button::a1, false, machine);
  EXPECT_FALSE(down(Button::a1));
}

}  // namespace
}  // namespace homeport
