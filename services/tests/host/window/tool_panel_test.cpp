// The tool panel worked with the mouse, in a window under an X server of the test's
// own.
#include <gtest/gtest.h>

#include <string>

#include "headless_run.h"
#include "live_window.h"
#include "window_fixture.h"

namespace homeport {
namespace {

using testing::HeadlessRun;
using testing::LiveProgram;
using testing::Probe;
using testing::Window;

TEST_F(Window, TheMouseTypesAValueAndHoldsThePrinterOffLineUntilItIsBack) {
  // The screen freezewatch shows when the inside reads 72 and the outside 20 with the
  // alarm given.
  HeadlessRun headless(FREEZEWATCH_BIN, "window-mouse-headless");
  ASSERT_EQ(headless.run("at 0 axis 0 72\nat 0 axis 1 20\nat 3 snapshot @alarm.png\nat 3.1 end\n"), 0);
  const Picture alarm = readSnapshot(headless.path("alarm.png"));

  LiveProgram p(x, FREEZEWATCH_BIN, "mouse");
  ASSERT_TRUE(p.shown());
  p.click("printer.offline");
  p.click("axis0.slider", 4);  // the wheel: 70 up one step, twice
  p.click("axis0.slider", 4);
  p.click("axis1.value");
  p.keys("ctrl+a");
  p.type("20");
  p.keys("Return");
  const auto waiting = p.waitFor([](const Probe& q) { return q.title == "freezewatch - waiting for the printer"; });
  ASSERT_TRUE(waiting) << "title: " << p.probe().title;
  EXPECT_TRUE(waiting->paper.empty());
  const auto frame = printScreen(p);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(frame->pixels == alarm.pixels) << "the alarm is not on the screen";

  p.click("printer.ready");
  const auto printed = p.waitFor([](const Probe& q) { return q.paper.size() >= 2 && q.title == "freezewatch"; });
  ASSERT_TRUE(printed) << "paper: " << p.probe().paper.size() << " lines";
  EXPECT_EQ(printed->paper[0], "OUTSIDE TEMPERATURE IS BELOW FREEZING");
  EXPECT_TRUE(printed->paper[1].starts_with("TEMPERATURE IS  20  AT ")) << printed->paper[1];
}

}  // namespace
}  // namespace homeport
