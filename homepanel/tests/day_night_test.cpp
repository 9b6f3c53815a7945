// The countdown between day and night, and the bedtime and wake-up sequences.
#include <gtest/gtest.h>

#include <vector>

#include "panel_fixture.h"

namespace homeport {
namespace {

using testing::PanelFixture;
using A = HomePanel::Appliance;

constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kGreen = 1;
constexpr std::uint8_t kRed = 2;

std::string countdown(const PanelFixture& f) { return f.row(16).substr(27, 8); }

// To minute:second of the hour the clock shows now (minute 60: the next hour).
void advanceTo(PanelFixture& f, int minute, int second) { f.moveClockTo(f.clock.wallTime().hour, minute, second); }

TEST(Countdown, AcrossTheTopOfTheHour) {
  PanelFixture f(WallTime{2026, 12, 22, 10, 58, 30, 0});
  f.panel.startUp();
  f.panel.clockStep();
  EXPECT_EQ(countdown(f), " 2  MIN.");
  advanceTo(f, 59, 0);
  f.panel.clockStep();
  EXPECT_EQ(countdown(f), " 1  MIN.");
  EXPECT_FALSE(f.panel.night());
  advanceTo(f, 60, 0);  // 11:00:00
  f.panel.clockStep();
  EXPECT_TRUE(f.panel.night());
  // Right after the bedtime sequence the night's minute is counted.
  EXPECT_EQ(countdown(f), " 1  MIN.");
  EXPECT_EQ(f.row(14).substr(26, 13), " SNOOZE TIME ");
}

TEST(Countdown, APassHeldUpPastItsTargetEndsThePhase) {
  PanelFixture f;
  f.panel.startUp();
  f.panel.clockStep();
  EXPECT_EQ(f.panel.minutes(), 2);
  advanceTo(f, 20, 10);  // the target minute 17 went by unseen
  f.panel.clockStep();
  EXPECT_TRUE(f.panel.night());
  EXPECT_EQ(f.panel.minutes(), 1);
}

TEST(Countdown, NeverOutsideZeroToThePhaseLength) {
  // A day started in minute 59 ends at minute 1 of the next hour.
  PanelFixture f(WallTime{2026, 12, 22, 10, 59, 0, 0});
  f.panel.startUp();
  std::vector<int> shown;
  for (int second = 0; second < 150; second += 5) {
    f.panel.clockStep();
    const Reading left = f.panel.minutes();
    EXPECT_GE(left, 0);
    EXPECT_LE(left, f.panel.night() ? 1 : 2);
    shown.push_back(static_cast<int>(left.value()) + (f.panel.night() ? 10 : 0));
    f.clock.advanceTo(f.clock.now() + 5 * kUnitsPerSecond);
  }
  // Day: 2 (10:59), 1 (11:00); night from 11:01 (shown as 10 + minutes).
  EXPECT_EQ(shown.front(), 2);
  EXPECT_EQ(shown[12], 1);   // 11:00:00
  EXPECT_EQ(shown[24], 11);  // 11:01:00, just after bedtime
}

// Looks at the screen during every wait: how the wake-up banner looks while its tune plays.
class Watcher final : public Host {
 public:
  std::optional<Time> nextEventTime(Time now) override { return now + kUnitsPerSecond / 4; }
  void deliverDue(Machine& m) override {
    if (m.screen().textGrid()[13].substr(26, 13) == " WAKEUP CALL ") {
      wakeupBannerColours.push_back(m.screen().pixel(204, 101));
      wakeupBannerColours.push_back(m.screen().pixel(318, 115));
    }
  }
  std::vector<std::uint8_t> wakeupBannerColours;
};

TEST(Sequences, BedtimeArmsTheAlarmsAndWakeupWarmsTheCar) {
  PanelFixture f;
  Watcher watcher;
  f.machine.setHost(watcher);
  f.panel.startUp();
  f.panel.clockStep();
  f.dayPass(54, 61);  // outside 29, light: the car warmer is on by day
  EXPECT_EQ(f.panel.lamp(A::warmCar), 1);
  EXPECT_EQ(f.pixel(210, 171), kRed);  // automatic watering off
  advanceTo(f, 17, 0);
  f.panel.clockStep();
  ASSERT_TRUE(f.panel.night());
  // Green for the night whatever the rules say, without a change of state.
  for (auto [x, y] : {std::pair{130, 124}, {130, 157}, {267, 156}, {210, 171}}) {
    EXPECT_EQ(f.pixel(x, y), kGreen) << x << "," << y;
  }
  EXPECT_EQ(f.panel.lamp(A::autoWater), 2);
  EXPECT_EQ(f.pixel(206, 101), kGreen);  // the banner
  EXPECT_EQ(f.pixel(205, 101), kBackground);

  // The sensor warms during the night; the car is warmed by the bedtime reading.
  f.machine.setAxis(0, 80);
  f.panel.readInputs();
  advanceTo(f, 18, 0);
  f.panel.clockStep();
  EXPECT_FALSE(f.panel.night());
  EXPECT_EQ(f.panel.lamp(A::warmCar), 1);
  EXPECT_EQ(f.pixel(26, 181), kGreen);
  // The wake-up banner, drawn in "colour 6", came out green during its tune; then
  // "DAYTIME" replaced it on the background.
  ASSERT_FALSE(watcher.wakeupBannerColours.empty());
  for (std::uint8_t c : watcher.wakeupBannerColours) EXPECT_EQ(c, kGreen);
  EXPECT_EQ(f.row(14).substr(26, 13), "DAYTIME      ");
  EXPECT_EQ(f.pixel(204, 101), kBackground);
  EXPECT_EQ(countdown(f), " 2  MIN.");
  // The first day pass draws the night's lamps by the table again.
  f.panel.applianceStep();
  EXPECT_EQ(f.pixel(130, 124), kRed);
  EXPECT_EQ(f.pixel(210, 171), kRed);
  EXPECT_EQ(f.panel.lamp(A::warmCar), 2);  // inside 80: not cold outside any more
}

}  // namespace
}  // namespace homeport
