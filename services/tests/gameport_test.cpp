#include "gameport.h"

#include <gtest/gtest.h>

#include <vector>

#include "errors.h"

namespace homeport {
namespace {

using Values = std::array<std::optional<int>, 4>;

TEST(AxisCount, EachChangeCostsOneRead) {
  struct Case {
    AxisPulses pulses;
    Values expected;
  };
  const Case cases[] = {
      {{50, std::nullopt, std::nullopt, std::nullopt}, {49, std::nullopt, std::nullopt, std::nullopt}},
      {{50, 80, std::nullopt, std::nullopt}, {49, 80, std::nullopt, std::nullopt}},
      // Two axes found 0 at the same read are one change.
      {{50, 50, 80, std::nullopt}, {49, 49, 80, std::nullopt}},
      {{1, 2, 3, 4}, {0, 2, 4, 6}},
      // Read 257 is too late: that axis keeps its old value.
      {{257, 256, std::nullopt, std::nullopt}, {std::nullopt, 255, std::nullopt, std::nullopt}},
      // A count past 255 wraps.
      {{254, 255, 256, std::nullopt}, {253, 255, 1, std::nullopt}},
  };
  for (const Case& c : cases) EXPECT_EQ(countAxes(c.pulses), c.expected);
}

TEST(AxisCount, SensorsShowTheirValuesWhereThePortCan) {
  const Values exact[] = {
      {72, 30, std::nullopt, std::nullopt},
      {0, 255, 128, 7},
      {90, 90, 0, 1},  // 0 and 1 are one apart: see below
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Values& v : {exact[0], exact[1], exact[3]}) EXPECT_EQ(countAxes(pulsesFor(v)), v);
  // Values one apart cannot both be counted exactly: the higher reads one more.
  EXPECT_EQ(countAxes(pulsesFor(exact[2])), (Values{90, 90, 0, 2}));
}

TEST(GamePort, AxisZeroSamplesAllAxesAndSilentAxesKeepTheirValues) {
  GamePort port;
  EXPECT_EQ(port.readStick(1), 0);  // no sample yet
  port.setSensor(0, 72);
  port.setSensor(1, 30);
  EXPECT_EQ(port.readStick(1), 0);  // axis 1 alone does not sample
  EXPECT_EQ(port.readStick(0), 72);
  EXPECT_EQ(port.readStick(1), 30);
  port.setSensor(1, std::nullopt);  // unplugged: the old value stays
  port.setSensor(0, 10);
  EXPECT_EQ(port.readStick(0), 10);
  EXPECT_EQ(port.readStick(1), 30);
}

TEST(GamePort, AxisOutsideZeroToThreeIsIllegal) {
  GamePort port;
  for (int n : {-1, 4, 255}) {
    try {
      port.readStick(n);
      ADD_FAILURE() << "axis " << n << " was accepted";
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.code(), err::kIllegalFunctionCall);
    }
  }
}

constexpr int kLatchA1 = 0;
constexpr int kNowA1 = 1;

// A moment between two system clock ticks.
Time between(int tick) { return tick * kSystemTick + kSystemTick / 2; }

TEST(Buttons, CurrentStateFollowsTheButtonExactly) {
  GamePort port;
  port.enableButtons(0);
  EXPECT_EQ(port.readButton(kNowA1, 10), 0);
  port.setButton(Button::a1, true, 20);
  EXPECT_EQ(port.readButton(kNowA1, 21), -1);
  port.setButton(Button::a1, false, 30);  // shorter than a tick: the state saw it anyway
  EXPECT_EQ(port.readButton(kNowA1, 31), 0);
}

TEST(Buttons, LatchesAreSetOnlyAtClockTicks) {
  GamePort port;
  port.enableButtons(between(0));
  // A press that begins and ends between two ticks is missed by the latch.
  port.setButton(Button::a1, true, between(0) + 1);
  port.setButton(Button::a1, false, between(0) + 2);
  EXPECT_EQ(port.readButton(kLatchA1, between(1)), 0);
  // Down across a tick: latched, and reading clears it.
  port.setButton(Button::a1, true, between(1));
  port.setButton(Button::a1, false, between(2));
  EXPECT_EQ(port.readButton(kLatchA1, between(3)), -1);
  EXPECT_EQ(port.readButton(kLatchA1, between(4)), 0);
  // Held down: −1 again each time a tick has passed since the last reading.
  port.setButton(Button::a1, true, between(4) + 1);
  EXPECT_EQ(port.readButton(kLatchA1, between(4) + 2), 0);
  EXPECT_EQ(port.readButton(kLatchA1, between(5)), -1);
  EXPECT_EQ(port.readButton(kLatchA1, between(5) + 1), 0);
  EXPECT_EQ(port.readButton(kLatchA1, between(6)), -1);
}

TEST(Buttons, TicksFallAtExactMultiplesOfTheirPeriod) {
  GamePort port;
  port.enableButtons(0);
  port.setButton(Button::b2, true, kSystemTick - 5);
  port.setButton(Button::b2, false, kSystemTick);  // a change at a tick comes before it
  EXPECT_EQ(port.readButton(6, kSystemTick + 10), 0);
  port.setButton(Button::b2, true, kSystemTick + 20);
  port.setButton(Button::b2, false, 2 * kSystemTick + 1);
  EXPECT_EQ(port.readButton(6, 2 * kSystemTick + 2), -1);
  port.setButton(Button::b2, true, 2 * kSystemTick + 1);  // down just after a tick
  EXPECT_EQ(port.readButton(6, 3 * kSystemTick - 1), 0);
  EXPECT_EQ(port.readButton(6, 3 * kSystemTick), -1);
}

TEST(Buttons, EachReadingNamesItsButton) {
  GamePort port;
  port.enableButtons(0);
  port.setButton(Button::b1, true, 1);
  port.setButton(Button::a2, true, 1);
  // n: A1 latch, A1, B1 latch, B1, A2 latch, A2, B2 latch, B2.
  const int expected[8] = {0, 0, -1, -1, -1, -1, 0, 0};
  for (int n = 0; n < 8; ++n) EXPECT_EQ(port.readButton(n, kSystemTick + 1), expected[n]) << n;
}

// A tap's course, step by step: what the outside does to A1, and what each reading
// (or a look at the button, as show and the broker take it) finds.
struct TapStep {
  enum Kind { tap, down, up, read, looked } kind;
  Time at = 0;
  int n = 0;         // the reading, for read
  int expected = 0;  // the reading's value; for looked −1 down, 0 up
};

TEST(Buttons, ATapIsDownUntilTheProgramHasReadItDownOnce) {
  using K = TapStep::Kind;
  const Time t = between(0);
  struct Case {
    const char* what;
    std::vector<TapStep> steps;
  };
  const Case cases[] = {
      {"state reads, as catdoor's flap: down once, then up",
       {{K::tap, t},
        {K::looked, t + 1, 0, -1},
        {K::read, t + 10, kNowA1, -1},
        {K::looked, t + 11, 0, 0},
        {K::read, t + 20, kNowA1, 0},
        {K::read, between(3), kNowA1, 0},
        {K::read, between(3) + 1, kLatchA1, 0}}},
      {"latch then state, as homepanel's garage door, within a tick",
       {{K::tap, t},
        {K::read, t + 10, kLatchA1, 0},
        {K::read, t + 11, kNowA1, -1},
        {K::read, t + 20, kLatchA1, 0},
        {K::read, t + 21, kNowA1, 0},
        {K::read, between(2), kLatchA1, 0}}},
      {"latch then state across a tick: the latch has seen it and lets it go",
       {{K::tap, t},
        {K::read, between(1), kLatchA1, -1},
        {K::read, between(1) + 1, kNowA1, 0},
        {K::read, between(2), kLatchA1, 0}}},
      {"a state read lets go, and a tick during the tap left the latch set",
       {{K::tap, t},
        {K::read, between(1), kNowA1, -1},
        {K::read, between(1) + 1, kLatchA1, -1},
        {K::read, between(2), kLatchA1, 0}}},
      {"no reading for a long time: still down",
       {{K::tap, t},
        {K::looked, between(5000), 0, -1},
        {K::read, between(5000), kNowA1, -1},
        {K::read, between(5000) + 1, kNowA1, 0}}},
      {"up cancels a pending tap",
       {{K::tap, t}, {K::up, t + 5}, {K::read, t + 10, kNowA1, 0}, {K::read, between(2), kLatchA1, 0}}},
      {"between ticks: down from the tap's time, not from the tick before it",
       {{K::tap, between(1)},
        {K::read, between(1) + 5, kLatchA1, 0},
        {K::read, between(2), kLatchA1, -1},
        {K::read, between(2) + 1, kNowA1, 0}}},
      {"a latch set by an earlier press is not the tap's",
       {{K::down, t},
        {K::up, between(1)},
        {K::tap, between(1) + 1},
        {K::read, between(1) + 2, kLatchA1, -1},
        {K::read, between(1) + 3, kNowA1, -1},
        {K::read, between(1) + 4, kNowA1, 0}}},
      {"a tap while held changes nothing: the person's up lets it go",
       {{K::down, t},
        {K::tap, t + 5},
        {K::read, t + 10, kNowA1, -1},
        {K::read, t + 20, kNowA1, -1},
        {K::up, t + 30},
        {K::read, t + 40, kNowA1, 0}}},
      {"a press during a pending tap holds it until the up",
       {{K::tap, t},
        {K::down, t + 5},
        {K::read, t + 10, kNowA1, -1},
        {K::read, t + 20, kNowA1, -1},
        {K::up, t + 30},
        {K::read, t + 40, kNowA1, 0}}},
      {"a second tap before the first is read is the same tap",
       {{K::tap, t}, {K::tap, t + 5}, {K::read, t + 10, kNowA1, -1}, {K::read, t + 20, kNowA1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GamePort port;
    port.enableButtons(0);
    int step = 0;
    for (const TapStep& s : c.steps) {
      ++step;
      switch (s.kind) {
        case K::tap: port.tapButton(Button::a1, s.at); break;
        case K::down:
        case K::up: port.setButton(Button::a1, s.kind == K::down, s.at); break;
        case K::read: EXPECT_EQ(port.readButton(s.n, s.at), s.expected) << "step " << step; break;
        case K::looked: EXPECT_EQ(port.buttonDown(Button::a1) ? -1 : 0, s.expected) << "step " << step; break;
      }
    }
  }
}

TEST(Buttons, WatchMustBeOnAndTheNumberInRange) {
  GamePort port;
  port.setButton(Button::a1, true, 0);
  EXPECT_THROW(port.readButton(kNowA1, 5), ServiceError);
  port.enableButtons(between(0));
  // Enabling again clears no latch.
  port.enableButtons(between(1));
  EXPECT_EQ(port.readButton(kLatchA1, between(1)), -1);
  for (int n : {-1, 8}) {
    try {
      port.readButton(n, between(2));
      ADD_FAILURE() << n;
    } catch (const ServiceError& e) {
      EXPECT_EQ(e.code(), err::kIllegalFunctionCall);
    }
  }
}

}  // namespace
}  // namespace homeport
