// A panel on a headless machine with no outside but what the test sets, and a
// printer whose paper is a string.
#pragma once

#include <string>

#include "clock.h"
#include "homepanel.h"
#include "machine.h"
#include "printer_port.h"

namespace homeport::testing {

struct PanelFixture {
  explicit PanelFixture(WallTime start = WallTime{2026, 12, 22, 10, 15, 30, 0}) : clock(start) {
    machine.printer().setPort(&paper);
  }

  // One pass after the sensors read `inside` and `light`: sample, then the lamps.
  void dayPass(int inside, int light) {
    machine.setAxis(0, inside);
    machine.setAxis(1, light);
    panel.readInputs();
    panel.applianceStep();
  }
  std::uint8_t pixel(int x, int y) const { return machine.screen().pixel(x, y); }
  std::string row(int r) const { return machine.screen().textGrid().at(static_cast<std::size_t>(r - 1)); }
  const std::string& printed() const { return paper.bytes(); }

  VirtualClock clock;
  NullHost host;
  Machine machine{clock, host};
  MemoryPrinterPort paper;
  HomePanel panel{machine};
};

}  // namespace homeport::testing
