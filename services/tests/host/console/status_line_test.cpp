#include "console/status_line.h"

#include <gtest/gtest.h>

#include <string>

#include "console_fixture.h"

namespace homeport {
namespace {

using testing::Console;

TEST_F(Console, TheStatusLineShortensThenLeavesOutWhatIsLeastNeededFirst) {
  wiring.axes[1] = "daylight %";
  wiring.axisUnits[0] = "°F";
  wiring.axisUnits[1] = "%";
  StatusLine status("homepanel", wiring);
  machine.setAxis(0, 91);
  EXPECT_EQ(status.text(machine, 200),
            "homepanel | inside temp F 91 | daylight % none | garage door up | printer ready | Ctrl+] console | "
            "Q quits");
  status.addField([](Machine&) { return std::string("broker up"); }, StatusLine::Need::middle);
  status.addField([](Machine&) { return std::string(); });  // nothing to say: left out
  // In short the readings lead; then the rightmost of the least needed give way: the
  // button, the added field, the printer, the program, the readings.
  EXPECT_EQ(status.text(machine, 93),
            "91°F | axis 1 none | homepanel | A1 up | printer ready | broker up | Ctrl+] console | Q quits");
  EXPECT_EQ(status.text(machine, 83), "91°F | axis 1 none | homepanel | printer ready | Ctrl+] console | Q quits");
  EXPECT_EQ(status.text(machine, 62), "91°F | axis 1 none | homepanel | Ctrl+] console | Q quits");
  EXPECT_EQ(status.text(machine, 40), "91°F | Ctrl+] console | Q quits");
  // The keys stay, cut only when nothing else is left.
  EXPECT_EQ(status.text(machine, 27), "Ctrl+] console | Q quits");
  EXPECT_EQ(status.text(machine, 10), "Ctrl+] con");
}

}  // namespace
}  // namespace homeport
