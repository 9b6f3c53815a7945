#include <gtest/gtest.h>

#include "clock.h"
#include "options.h"
#include "timing.h"

namespace homeport {
namespace {

TEST(WallTime, ElapsedTimeCarriesIntoTheDate) {
  const WallTime newYearsEve{2026, 12, 31, 23, 59, 59, 70};
  EXPECT_EQ(wallTimeAfter(newYearsEve, 0), newYearsEve);
  EXPECT_EQ(wallTimeAfter(newYearsEve, 30 * kUnitsPerSecond / 100), (WallTime{2027, 1, 1, 0, 0, 0, 0}));
  // A moment between two hundredths shows the earlier one.
  EXPECT_EQ(wallTimeAfter(newYearsEve, kUnitsPerSecond / 100 - 1), newYearsEve);
  EXPECT_EQ(wallTimeAfter(WallTime{2028, 2, 28, 12, 0, 0, 0}, 86400 * kUnitsPerSecond),
            (WallTime{2028, 2, 29, 12, 0, 0, 0}));
}

// The script's clock line takes years 0001-9999, the date service writes four digits:
// the clock stops at the last hundredth of year 9999 rather than roll to 0000.
TEST(WallTime, TheClockStopsAtTheEndOfYear9999) {
  const WallTime last{9999, 12, 31, 23, 59, 58, 0};
  EXPECT_EQ(wallTimeAfter(last, kUnitsPerSecond), (WallTime{9999, 12, 31, 23, 59, 59, 0}));
  for (const Time later : {2 * kUnitsPerSecond, 3 * kUnitsPerSecond, 86'400 * 400 * kUnitsPerSecond}) {
    const WallTime t = wallTimeAfter(last, later);
    EXPECT_EQ(t, kLastWallTime);
    EXPECT_TRUE(isValidWallTime(t));
    EXPECT_EQ(dateOfDayText(t), "12-31-9999");
  }
  VirtualClock clock(last);
  clock.advanceTo(10 * kUnitsPerSecond);
  EXPECT_EQ(dateOfDayText(clock.wallTime()), "12-31-9999");
  // The time of day rounds as at the end of any day.
  EXPECT_EQ(timeOfDayText(clock.wallTime()), "00:00:00");
  EXPECT_TRUE(isValidWallTime(kLastWallTime));
  EXPECT_FALSE(isValidWallTime(WallTime{10000, 1, 1, 0, 0, 0, 0}));
  EXPECT_FALSE(isValidWallTime(WallTime{0, 1, 1, 0, 0, 0, 0}));
}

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

TEST(Seconds, ParseExactly) {
  EXPECT_EQ(parseSeconds("0.001"), kUnitsPerMilli);
  EXPECT_EQ(parseSeconds("12"), 12 * kUnitsPerSecond);
  EXPECT_EQ(parseSeconds("1.5"), kUnitsPerSecond + kUnitsPerSecond / 2);
  for (const char* bad : {"", ".", "-1", "1e3", "1.2.3", "12s", "0.0000000000001"}) {
    EXPECT_EQ(parseSeconds(bad), std::nullopt) << bad;
  }
}

TEST(Options, UnknownAndIncompleteOptionsAreUsageErrors) {
  auto parse = [](std::vector<std::string_view> args) { return parseOptions(args); };
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--bogus"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--script"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--time-limit", "soon"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--headless", "--window"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--window", "--terminal"})));
  // A value that looks like an option is a missing value, not a file named --headless.
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer", "--headless"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer", "a.txt", "--printer", "b.txt"})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"--printer="})));
  EXPECT_TRUE(std::holds_alternative<UsageError>(parse({"stray"})));
  EXPECT_TRUE(std::holds_alternative<InfoWanted>(parse({"--headless", "--help"})));
  const auto ok = parse({"--headless", "--script", "s.txt", "--printer", "none", "--time-limit", "2.5"});
  ASSERT_TRUE(std::holds_alternative<Options>(ok));
  const Options& o = std::get<Options>(ok);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_EQ(o.printer, "none");
  EXPECT_EQ(o.timeLimit, parseSeconds("2.5"));

  const auto joined = parse({"--printer=out.txt", "--time-limit=1"});
  ASSERT_TRUE(std::holds_alternative<Options>(joined));
  EXPECT_EQ(std::get<Options>(joined).printer, "out.txt");
}

TEST(Options, HelpNamesTheWiringAndVersionTheRelease) {
  Wiring wiring;
  wiring.axes[0] = "inside temp F";
  wiring.buttons[2] = "porch light";
  const ProgramInfo info{"someprog", "watches the porch", wiring};
  const auto help = parseOptions({"--help"}, info);
  ASSERT_TRUE(std::holds_alternative<InfoWanted>(help));
  const std::string& text = std::get<InfoWanted>(help).text;
  for (const char* part : {"watches the porch", "axis 0     inside temp F", "button B1   porch light",
                           "Q or q               quits", "124", "--time-limit SECONDS"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  const auto version = parseOptions({"--version"}, info);
  ASSERT_TRUE(std::holds_alternative<InfoWanted>(version));
  EXPECT_EQ(std::get<InfoWanted>(version).text.rfind("someprog (homeport) ", 0), 0u);
}

}  // namespace
}  // namespace homeport
