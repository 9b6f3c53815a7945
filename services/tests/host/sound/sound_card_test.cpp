// The sound card in a live run: freezewatch's alarm, five beeps in a row, played on
// SDL's dummy sound driver, whose card keeps a pace of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "headless_run.h"

namespace {

// The card plays every beep, and the beeps begin exactly 128 ticks apart, as
// headless: the program's time is its own, the card's pace reaches only its sleeps.
TEST(SoundCardLive, TheAlarmsBeepsPlayOnTheCardAtTheirHeadlessTimes) {
  const std::string script = "at 0.5 axis 0 30\n"
                             "at 0.5 axis 1 10\n"
                             "at 2 end\n";
  homeport::testing::HeadlessRun live(FREEZEWATCH_BIN, "freezewatch-card");
  ::setenv("HOMEPORT_STATS", "1", 1);
  const int status = live.runLive(script, "--sound-log " + live.path("sound.txt") + " --time-limit 10");
  ::unsetenv("HOMEPORT_STATS");
  ASSERT_EQ(status, 0) << live.errors;
  ASSERT_NE(live.errors.find("sound card: 5 parts;"), std::string::npos) << live.errors;

  std::vector<long long> starts;
  std::istringstream log(live.read("sound.txt"));
  for (long long start = 0, ticks = 0, hz = 0; log >> start >> ticks >> hz;) {
    EXPECT_EQ(ticks, 128);
    EXPECT_EQ(hz, 800);
    starts.push_back(start);
  }
  ASSERT_EQ(starts.size(), 5U);
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 128) << "beep " << i;
}

}  // namespace
