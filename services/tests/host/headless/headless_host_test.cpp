#include "headless/headless_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "clock.h"
#include "events/script_player.h"
#include "machine.h"

namespace homeport {
namespace {

// Sees every hand-over that the machine asks of the headless host.
class WatchedHost final : public Host {
 public:
  explicit WatchedHost(Host& inner) : inner_(inner) {}
  std::optional<Time> nextEventTime(Time now) override { return inner_.nextEventTime(now); }
  void deliverDue(Machine& machine) override {
    handOvers.push_back(machine.clock().now());
    inner_.deliverDue(machine);
  }
  std::vector<Time> handOvers;

 private:
  Host& inner_;
};

// The whole headless chain: the clock moves 1 ms at each input read and the machine
// asks the host for what is due, so an event lands at the first read at its time,
// and a wait stops at an event's time instead of jumping past it.
TEST(HeadlessHost, EventsArriveAtTheirOwnTimes) {
  ScriptPlayer player(parseScript("at 0.003 key x\nat 0.5 button A1 down\n"));
  HeadlessHost headless(player);
  WatchedHost host(headless);
  VirtualClock clock{WallTime{}};
  Machine machine(clock, host);

  machine.inputRead();
  machine.inputRead();
  EXPECT_EQ(machine.keyboard().waiting(), 0U);
  machine.inputRead();
  EXPECT_EQ(machine.keyboard().poll(), "x");

  machine.waitUntil(kUnitsPerSecond);
  EXPECT_TRUE(machine.gamePort().buttonDown(Button::a1));
  EXPECT_EQ(clock.now(), kUnitsPerSecond);
  EXPECT_NE(std::find(host.handOvers.begin(), host.handOvers.end(), kUnitsPerSecond / 2), host.handOvers.end());
}

}  // namespace
}  // namespace homeport
