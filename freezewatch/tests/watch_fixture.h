// The freeze watch on a headless machine with no outside but what the test sets, and
// a printer whose paper is a string.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "freezewatch.h"
#include "machine_fixture.h"

namespace homeport::testing {

struct WatchFixture : MachineFixture {
  explicit WatchFixture(WallTime start = WallTime{2026, 1, 15, 6, 30, 0, 0}) : MachineFixture(start) {
    watch.startUp();
  }

  // One pass of the watch loop with the sensors at `inside` and `outside`.
  void pass(int outside, int inside = 68) {
    machine.setAxis(0, inside);
    machine.setAxis(1, outside);
    watch.watchPass();
  }
  void passes(std::initializer_list<int> outsides) {
    for (const int o : outsides) pass(o);
  }

  bool alarmLineShown() const { return row(22).substr(7, 27) == "OUTSIDE TEMP BELOW FREEZING"; }
  // Alarms given so far, by the printer's two lines each.
  std::size_t alarmsPrinted() const {
    std::size_t n = 0;
    for (std::size_t at = paper.bytes().find("BELOW FREEZING\r\n"); at != std::string::npos;
         at = paper.bytes().find("BELOW FREEZING\r\n", at + 1)) {
      ++n;
    }
    return n;
  }

  FreezeWatch watch{machine};
};

}  // namespace homeport::testing
