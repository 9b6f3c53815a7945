// A panel on a headless machine with no outside but what the test sets, and a
// printer whose paper is a string.
#pragma once

#include "homepanel.h"
#include "machine_fixture.h"

namespace homeport::testing {

struct PanelFixture : MachineFixture {
  explicit PanelFixture(WallTime start = WallTime{2026, 12, 22, 10, 15, 30, 0}) : MachineFixture(start) {}

  // One pass after the sensors read `inside` and `light`: sample, then the lamps.
  void dayPass(int inside, int light) {
    machine.setAxis(0, inside);
    machine.setAxis(1, light);
    panel.readInputs();
    panel.applianceStep();
  }

  HomePanel panel{machine};
};

}  // namespace homeport::testing
