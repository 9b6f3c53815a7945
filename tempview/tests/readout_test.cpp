// The readout's start picture and its two readings, rewritten in place.
#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"
#include "tempview.h"

namespace homeport {
namespace {

struct Readout : testing::MachineFixture {
  Readout() : MachineFixture(WallTime{2026, 1, 15, 6, 30, 0, 0}) { view.startUp(); }
  void pass(int inside, int outside) {
    machine.setAxis(0, inside);
    machine.setAxis(1, outside);
    view.readoutPass();
  }

  TempView view{machine};
};

TEST(TempView, LabelsInLightGreyOnRed) {
  Readout r;
  const Screen& s = r.machine.screen();
  EXPECT_EQ(s.mode(), ScreenMode::medium);
  EXPECT_EQ(s.colourOf(0), adapterColour(4));
  EXPECT_EQ(s.colourOf(3), adapterColour(7));
  EXPECT_EQ(r.row(5), "       INSIDE ROOM TEMPERATURE /F       ");
  EXPECT_EQ(r.row(14), "       OUTSIDE AIR TEMPERATURE /F       ");
}

// Nothing clears a field: a reading two or more digits shorter than the one before
// leaves the old last digit, until a number of two digits or more covers it.
TEST(TempView, ReadingsAreWrittenOverWhatWasThere) {
  struct Case {
    std::vector<int> readings;
    std::string cells;  // columns 15-19 of the reading's row
  };
  const Case cases[] = {
      {{72}, " 72  "},         {{123, 7}, " 7 3 "},  {{123, 7, 8}, " 8 3 "},
      {{123, 7, 10}, " 10  "}, {{123, 45}, " 45  "},  // one digit shorter: its trailing blank covers the old digit
      {{7, 123}, " 123 "},     {{255, 0}, " 0 5 "},
  };
  for (const Case& c : cases) {
    Readout inside, outside;
    for (const int v : c.readings) {
      inside.pass(v, 50);
      outside.pass(50, v);
    }
    EXPECT_EQ(inside.row(8).substr(14, 5), c.cells) << c.readings.back();
    EXPECT_EQ(outside.row(17).substr(14, 5), c.cells) << c.readings.back();
  }
}

}  // namespace
}  // namespace homeport
