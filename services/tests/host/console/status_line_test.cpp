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
            "homepanel | inside temp F 91 | daylight % none | garage door up | printer ready | Ctrl+] console");
  status.addField([](Machine&) { return std::string("broker up"); }, StatusLine::Need::middle);
  status.addField([](Machine&) { return std::string(); });  // nothing to say: left out
  // The rightmost of the least needed give way first: in short, then not at all.
  EXPECT_EQ(status.text(machine, 83),
            "homepanel | 91°F | axis 1 none | A1 up | printer ready | broker up | Ctrl+] console");
  EXPECT_EQ(status.text(machine, 62), "homepanel | 91°F | printer ready | broker up | Ctrl+] console");
  EXPECT_EQ(status.text(machine, 40), "homepanel | Ctrl+] console");
  EXPECT_EQ(status.text(machine, 10), "homepanel ");
  EXPECT_EQ(status.text(machine, 27), "homepanel | Ctrl+] console");
}

}  // namespace
}  // namespace homeport
