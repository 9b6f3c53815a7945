#include "clock.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

constexpr Time kMilli = kUnitsPerMilli;
constexpr Time kSecond = kUnitsPerSecond;

std::int64_t nanosOf(Time t) { return static_cast<std::int64_t>(static_cast<long double>(t) * 1e6L / kTimerHz); }
Time unitsOf(std::int64_t nanos) { return static_cast<Time>(static_cast<long double>(nanos) * kTimerHz / 1e6L); }

std::int64_t hundredthsOf(const WallTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  return ((static_cast<std::int64_t>(sys_days{ymd}.time_since_epoch().count()) * 24 + t.hour) * 3600 + t.minute * 60 +
          t.second) *
             100 +
         t.hundredths;
}

// The world a live clock reads, in the test's hands: the monotonic clock moves only
// while the clock sleeps or when the test moves it (the program stopped, or slow), and
// the civil clock runs with it from the night summer time begins, stepped by the test.
struct World {
  static constexpr WallTime kStart{2026, 3, 29, 1, 59, 0, 0};
  std::int64_t nanos = 5'000'000'000;  // the monotonic clock is not at 0 at the start
  std::int64_t startNanos = nanos;
  Time civilStep = 0;
  int sleeps = 0;
  std::optional<std::int64_t> inputAt;  // when a key comes, on the monotonic clock

  LiveSources sources() {
    return {[this] { return nanos; },
            [this](std::int64_t until) {
              ++sleeps;
              nanos = std::max(nanos, until);
            },
            [this] { return wallTimeAfter(kStart, unitsOf(nanos - startNanos) + civilStep); },
            [this](std::int64_t until, int fd) {
              ++sleeps;
              if (fd >= 0 && inputAt && *inputAt <= until) {
                nanos = std::max(nanos, *inputAt);
                inputAt.reset();
                return Woken::byInput;
              }
              nanos = std::max(nanos, until);
              return Woken::atItsEnd;
            }};
  }
  void stop(Time t) { nanos += nanosOf(t); }
};

struct Heard final : ClockListener {
  struct Stall {
    Time at, by;
  };
  struct Step {
    Time at;
    WallTime to;
  };
  void stalled(Time at, Time by) override { stalls.push_back({at, by}); }
  void stepped(Time at, const WallTime& to) override { steps.push_back({at, to}); }
  std::vector<Stall> stalls;
  std::vector<Step> steps;
};

struct LiveClock {
  LiveClock() { clock.setListener(&heard); }
  // Input reads until the program's time reaches `t`; the program's time at the read
  // that first told a step, if one did.
  std::optional<Time> readUntil(Time t) {
    std::optional<Time> stepAt;
    while (clock.now() < t) {
      const std::size_t before = heard.steps.size();
      clock.inputRead();
      if (!stepAt && heard.steps.size() > before) stepAt = clock.now();
    }
    return stepAt;
  }
  World world;
  SystemClock clock{std::nullopt, world.sources()};
  Heard heard;
};

// Summer time, a clock set back by hand: each a step taken in once, at the read that
// found it (at most a second on) and from there on the time of day is the civil one;
// a drift under a second is the clock's own error and no step.
TEST(SystemClock, TakesInAStepOfTheCivilClockOnceAtTheReadThatFindsIt) {
  struct Case {
    const char* what;
    Time step;
    bool taken;
  };
  for (const Case c : {Case{"summer time begins", 3600 * kSecond, true}, Case{"set back by hand", -90 * kSecond, true},
                       Case{"a drift forward", 900 * kMilli, false}, Case{"a drift back", -900 * kMilli, false}}) {
    LiveClock live;
    EXPECT_EQ(live.clock.wallTime(), World::kStart);
    live.readUntil(2500 * kMilli);
    live.world.civilStep = c.step;
    const Time changed = live.clock.now();
    const auto noticed = live.readUntil(changed + 3 * kSecond);
    if (!c.taken) {
      EXPECT_TRUE(live.heard.steps.empty()) << c.what;
      EXPECT_EQ(live.clock.wallTime(), wallTimeAfter(World::kStart, live.clock.now())) << c.what;
      continue;
    }
    ASSERT_EQ(live.heard.steps.size(), 1U) << c.what;
    const Heard::Step step = live.heard.steps[0];
    EXPECT_EQ(step.at, noticed) << c.what;
    EXPECT_LE(step.at - changed, SystemClock::kLookEvery + kMilli) << c.what;
    // The civil time at that program time, to the hundredth (the program may be a
    // batch ahead of the monotonic clock).
    EXPECT_NEAR(static_cast<double>(hundredthsOf(step.to)),
                static_cast<double>(hundredthsOf(wallTimeAfter(World::kStart, step.at + c.step))), 1.0)
        << c.what;
    EXPECT_EQ(live.clock.wallTime(), wallTimeAfter(step.to, live.clock.now() - step.at)) << c.what;
    EXPECT_TRUE(live.heard.stalls.empty()) << c.what;
  }
}

// The program up to a quarter second behind (a slow terminal) keeps the time of day of
// its own time: with the civil clock's own drift under a second, that is no step.
TEST(SystemClock, AProgramBehindItsPaceSeesNoStep) {
  LiveClock live;
  live.world.civilStep = 900 * kMilli;
  live.readUntil(990 * kMilli);
  live.world.stop(240 * kMilli);
  live.readUntil(3 * kSecond);
  EXPECT_TRUE(live.heard.steps.empty());
  EXPECT_TRUE(live.heard.stalls.empty());
  EXPECT_EQ(live.clock.wallTime(), wallTimeAfter(World::kStart, 3 * kSecond));
}

// A recording played back live starts at its clock line and reads the civil clock
// only through its own lines: the machine's summer time is none of its business.
TEST(SystemClock, APlaybackStartsAtItsClockLineAndTakesNoStepOfItsOwn) {
  World world;
  const WallTime recorded{2026, 12, 25, 10, 20, 31, 47};
  SystemClock clock(recorded, world.sources());
  clock.noticeSteps(false);
  Heard heard;
  clock.setListener(&heard);
  world.civilStep = 3600 * kSecond;
  while (clock.now() < 3 * kSecond) clock.inputRead();
  EXPECT_TRUE(heard.steps.empty());
  EXPECT_EQ(clock.wallTime(), wallTimeAfter(recorded, clock.now()));
  clock.setWallTime(WallTime{2026, 12, 25, 11, 0, 0, 0});  // a recording's clock line
  clock.advanceTo(clock.now() + kSecond);
  EXPECT_EQ(clock.wallTime(), (WallTime{2026, 12, 25, 11, 0, 1, 0}));
}

// Stopped for a second (SIGSTOP, then SIGCONT): the read after it moves the program's
// time on to a quarter second behind and tells when and by how much; the reads then
// return at once until the program is back on its pace. A stop under a quarter
// second is no stall: the reads catch it up.
TEST(SystemClock, AStopOfMoreThanAQuarterSecondIsAStallToldWithItsTimeAndSize) {
  LiveClock live;
  live.readUntil(kSecond);
  live.world.stop(kSecond);
  const Time before = live.clock.now();
  live.clock.inputRead();
  ASSERT_EQ(live.heard.stalls.size(), 1U);
  const Heard::Stall stall = live.heard.stalls[0];
  EXPECT_EQ(stall.at, before + kMilli);
  EXPECT_EQ(live.clock.now(), live.clock.monotonicNow() - SystemClock::kMostBehind);
  EXPECT_EQ(stall.by, live.clock.now() - stall.at);
  EXPECT_NEAR(static_cast<double>(stall.by), static_cast<double>(750 * kMilli), static_cast<double>(10 * kMilli));

  const int sleeps = live.world.sleeps;
  live.readUntil(live.clock.now() + 240 * kMilli);
  EXPECT_EQ(live.world.sleeps, sleeps) << "a read waited while the program was behind";
  live.world.stop(200 * kMilli);
  live.readUntil(live.clock.now() + 2 * kSecond);
  EXPECT_EQ(live.heard.stalls.size(), 1U);
  EXPECT_TRUE(live.heard.steps.empty());
  EXPECT_LE(live.clock.behind(), SystemClock::kBatch);
}

// A pace of its own (a sound card 5 % slow, then 5 % fast, for a second of sound):
// the program's time is exactly that of its reads and waits, only the sleeps follow
// the pace; outside the sound, the monotonic clock's.
TEST(SystemClock, WaitsEndAtTheirProgramTimeAndSleepUntilThePaceSaysItHasCome) {
  struct Card final : ClockPace {
    std::optional<Time> dueAt(Time t) override {
      if (t < from || t > from + kSecond) return std::nullopt;
      return from + static_cast<Time>(static_cast<double>(t - from) * rate);
    }
    Time from = 0;
    double rate = 1.0;
  };
  for (const double rate : {1.05, 0.95}) {
    LiveClock live;
    Card card;
    live.clock.setPace(&card);
    live.readUntil(kSecond);
    card.from = live.clock.now();
    card.rate = rate;
    const Time mono = live.clock.monotonicNow();
    live.clock.advanceTo(card.from + kSecond / 2);
    EXPECT_EQ(live.clock.now(), card.from + kSecond / 2);
    EXPECT_NEAR(static_cast<double>(live.clock.monotonicNow() - mono), static_cast<double>(kSecond / 2) * rate,
                static_cast<double>(kMilli))
        << rate;
    live.clock.advanceTo(card.from + kSecond);
    // Past the sound the monotonic clock paces the reads again: a fast card's lead is
    // waited out, a slow card's lag caught up, and neither is a stall; nothing changes
    // there, so the reads run a quiet batch at a time.
    live.readUntil(card.from + 2 * kSecond);
    EXPECT_EQ(live.clock.now(), card.from + 2 * kSecond);
    EXPECT_NEAR(static_cast<double>(live.clock.monotonicNow() - mono), static_cast<double>(2 * kSecond),
                static_cast<double>(SystemClock::kQuietBatch))
        << rate;
    EXPECT_TRUE(live.heard.stalls.empty());
    EXPECT_TRUE(live.heard.steps.empty());
  }
}

// The system's sleep runs to its end, or ends at once when the file it watches has
// something to read (a key on the terminal) or another thread sounds the alarm.
TEST(SystemClock, TheSystemsSleepEndsAtItsEndOnAnInputOrOnTheAlarm) {
  const LiveSources system = systemSources();
  const auto after = [&system](std::int64_t nanos) { return system.monotonicNanos() + nanos; };
  system.sleepUntilNanosOrInput(after(1'000'000), -1);  // an alarm an earlier test left sounding
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::int64_t end = after(2'000'000);
  EXPECT_EQ(system.sleepUntilNanosOrInput(end, ends[0]), Woken::atItsEnd);
  EXPECT_GE(system.monotonicNanos(), end);
  ASSERT_EQ(::write(ends[1], "q", 1), 1);
  EXPECT_EQ(system.sleepUntilNanosOrInput(after(60'000'000'000), ends[0]), Woken::byInput);
  ::close(ends[0]);
  ::close(ends[1]);
  std::thread waker(wakeLiveClock);
  EXPECT_EQ(system.sleepUntilNanosOrInput(after(60'000'000'000), -1), Woken::byAlarm);
  waker.join();
}

// While something changes the program sleeps after every 8 ms of reads, while nothing
// does after every 16 ms, half as often; its time is its reads' either way.
TEST(SystemClock, TheBatchGrowsToADisplayRefreshWhileNothingChanges) {
  for (const bool changing : {true, false}) {
    LiveClock live;
    live.readUntil(kSecond);
    const int sleeps = live.world.sleeps;
    Time mostAhead = 0;
    for (int read = 0; read < 1000; ++read) {
      if (changing) live.clock.changed();
      live.clock.inputRead();
      mostAhead = std::max(mostAhead, live.clock.now() - live.clock.monotonicNow());
    }
    EXPECT_EQ(live.clock.now(), 2 * kSecond);
    const Time batch = changing ? SystemClock::kBatch : SystemClock::kQuietBatch;
    EXPECT_LE(mostAhead, batch + kMilli) << changing;
    EXPECT_GT(mostAhead, batch - kMilli) << changing;
    EXPECT_NEAR(live.world.sleeps - sleeps, static_cast<double>(kSecond / (batch + kMilli)), 2.0) << changing;
  }
}

// A key cuts the sleep short where it comes, and is told once; the program's time is
// its reads'. However much input comes, the program never runs further ahead of the
// wall than kMostAhead, and a key not yet taken cuts no further sleep.
TEST(SystemClock, AnInputCutsTheSleepShortButTheProgramNeverRunsFarAhead) {
  LiveClock live;
  live.clock.wakeOnInput(0);
  live.readUntil(kSecond);
  const std::int64_t keyAt = live.world.nanos + nanosOf(3 * kMilli);
  live.world.inputAt = keyAt;
  while (!live.world.inputAt || live.world.nanos < keyAt) {
    live.clock.inputRead();
    if (!live.world.inputAt) break;
  }
  EXPECT_EQ(live.world.nanos, keyAt) << "the sleep went on past the key";
  EXPECT_TRUE(live.clock.inputCame());
  EXPECT_FALSE(live.clock.inputCame()) << "told twice";

  const Time start = live.clock.now();
  Time mostAhead = 0;
  for (int read = 0; read < 2000; ++read) {
    live.world.inputAt = live.world.nanos;  // a key always waiting, taken at every read
    live.clock.inputRead();
    live.clock.inputCame();
    mostAhead = std::max(mostAhead, live.clock.now() - live.clock.monotonicNow());
  }
  EXPECT_EQ(live.clock.now(), start + 2 * kSecond);
  EXPECT_LE(mostAhead, SystemClock::kMostAhead + kMilli);

  // A key that the host has not been told of yet cuts no further sleep.
  live.world.inputAt = live.world.nanos;
  while (live.world.inputAt) live.clock.inputRead();
  live.world.inputAt = live.world.nanos;
  const std::int64_t before = live.world.nanos;
  while (live.world.nanos == before) live.clock.inputRead();
  EXPECT_TRUE(live.world.inputAt.has_value()) << "a sleep was cut by a second key before the host took the first";
  EXPECT_TRUE(live.clock.inputCame());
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

// A recording played back live reads the time of day it was made with: its clock line
// starts the live clock, as a headless replay's.
TEST(ClockViewLive, ARecordingPlayedLiveShowsTheTimeOfItsClockLine) {
  std::string version;
  if (FILE* out = ::popen(CLOCKVIEW_BIN " --version", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, out) != nullptr) version = line;
    ::pclose(out);
  }
  version = version.substr(version.rfind(' ') + 1);  // "clockview (homeport) 0.1\n"
  const std::string script = "recording clockview " + version.substr(0, version.find('\n')) +
                             " --printer none\n"
                             "clock 2026-12-25 10:20:31.47\n"
                             "at 1 screen @screen.txt\n"
                             "at 1.1 end\n";
  homeport::testing::HeadlessRun live(CLOCKVIEW_BIN, "clockview-recording-live");
  ASSERT_EQ(live.runLive(script, "--printer none --time-limit 10"), 0) << live.errors;
  const std::string screen = live.read("screen.txt");
  EXPECT_NE(screen.find("12-25-2026"), std::string::npos) << screen;
  EXPECT_NE(screen.find("10:20:32"), std::string::npos) << screen;
}

}  // namespace
