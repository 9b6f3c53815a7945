// A machine for in-process tests: a virtual clock, no outside but what the test sets,
// and a printer whose paper is a string. A program's fixture derives from it and adds
// the program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "clock.h"
#include "machine.h"
#include "printer_port.h"

namespace homeport::testing {

struct MachineFixture {
  explicit MachineFixture(WallTime start = WallTime{}) : clock(start) { machine.printer().setPort(&paper); }

  std::string row(int r) const { return machine.screen().textGrid().at(static_cast<std::size_t>(r - 1)); }
  std::uint8_t pixel(int x, int y) const { return machine.screen().pixel(x, y); }
  const std::string& printed() const { return paper.bytes(); }

  // Moves the clock on to the given time of the same day (a minute of 60 is the next
  // hour), to the hundredth.
  void moveClockTo(int hour, int minute, int second, int hundredths = 0) {
    const WallTime now = clock.wallTime();
    const Time at = (((hour - now.hour) * 60 + (minute - now.minute)) * 60 + (second - now.second)) * kUnitsPerSecond +
                    (hundredths - now.hundredths) * (kUnitsPerSecond / 100);
    ASSERT_GE(at, 0) << "the clock only moves on";
    clock.advanceTo(clock.now() + at);
  }

  VirtualClock clock;
  NullHost host;
  Machine machine{clock, host};
  MemoryPrinterPort paper;
};

}  // namespace homeport::testing
