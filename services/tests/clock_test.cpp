#include "clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "headless_run.h"

namespace homeport {
namespace {

TEST(VirtualClock, MovesOnlyWhenTold) {
  VirtualClock clock(WallTime{2026, 12, 22, 10, 15, 30, 0});
  EXPECT_EQ(clock.now(), 0);
  clock.inputRead();
  clock.inputRead();
  EXPECT_EQ(clock.now(), 2 * kUnitsPerMilli);
  clock.advanceTo(kUnitsPerMilli);  // the past: nothing happens
  EXPECT_EQ(clock.now(), 2 * kUnitsPerMilli);
  clock.advanceTo(90 * kUnitsPerSecond);
  EXPECT_EQ(clock.wallTime(), (WallTime{2026, 12, 22, 10, 17, 0, 0}));
}

}  // namespace
}  // namespace homeport

// The live clock seen from outside: catdoor run live and headless.
namespace {

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(CATDOOR_BIN, "catdoor-" + name) {}
};

// Live, an input read costs the 1 ms that it costs headless, so a flap held for
// 0.2 s gives as many passes, and lines, in both. Before, a live read cost nothing
// and the same press printed thousands of lines.
TEST(CatDoorLive, AHeldFlapPrintsAsManyLinesLiveAsHeadless) {
  const std::string script = "at 0.5 button A1 down\n"
                             "at 0.7 button A1 up\n"
                             "at 1.2 end\n";
  HeadlessRun headless("held-headless");
  ASSERT_EQ(headless.run(script, "--time-limit 5"), 0) << headless.errors;
  HeadlessRun live("held-live");
  ASSERT_EQ(live.runLive(script, "--time-limit 5"), 0) << live.errors;
  const auto count = [](const std::string& text) {
    return static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  };
  const double headlessLines = count(headless.read("printer.txt"));
  const double liveLines = count(live.read("printer.txt"));
  EXPECT_GT(headlessLines, 100);
  EXPECT_NEAR(liveLines, headlessLines, headlessLines * 0.05) << "live " << liveLines << ", headless " << headlessLines;
}

}  // namespace
