#include "events/command_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "clock.h"
#include "machine.h"

namespace homeport {
namespace {

// The first command queued from another thread sounds the live clock's alarm, so that
// a sleeping machine takes it at once: the system's sleep of a minute ends at once.
TEST(CommandQueue, TheFirstCommandWaitingWakesTheLiveClock) {
  const LiveSources system = systemSources();
  const auto after = [&system](std::int64_t nanos) { return system.monotonicNanos() + nanos; };
  system.sleepUntilNanosOrInput(after(1'000'000), -1);  // an alarm an earlier test left sounding
  CommandQueue queue;
  std::thread sender([&queue] { EXPECT_EQ(queue.pushLine("axis 0 72"), std::nullopt); });
  EXPECT_EQ(system.sleepUntilNanosOrInput(after(60'000'000'000), -1), Woken::byAlarm);
  sender.join();
  // A command behind one not yet taken rings no more.
  EXPECT_EQ(queue.pushLine("axis 0 73"), std::nullopt);
  EXPECT_EQ(system.sleepUntilNanosOrInput(after(1'000'000), -1), Woken::atItsEnd);
}

TEST(CommandQueue, CommandsFromAnotherThreadArriveInOrderAtTheNextInputRead) {
  VirtualClock clock(WallTime{2026, 12, 22, 10, 0, 0, 0});
  NullHost host;
  CommandQueue queue;
  host.addSource(queue);
  Machine machine(clock, host);
  int wakes = 0;
  queue.onPush([&wakes] { ++wakes; });

  EXPECT_EQ(queue.pushLine("axis 9 1"), "axis number must be 0 to 3, not '9'");
  std::thread sender([&queue] {
    EXPECT_EQ(queue.pushLine("axis 0 40"), std::nullopt);
    EXPECT_EQ(queue.pushLine("axis 0 72"), std::nullopt);
    EXPECT_EQ(queue.pushLine("type \"q\""), std::nullopt);
  });
  sender.join();
  EXPECT_EQ(wakes, 3);
  EXPECT_FALSE(machine.gamePort().sensor(0).has_value());  // nothing before the read
  machine.inputRead();
  EXPECT_EQ(machine.gamePort().sensor(0), 72);  // the last one set holds
  EXPECT_EQ(machine.keyboard().poll(), "q");
}

// A machine that reads no input for a while (a printer that holds it up) leaves the
// commands to gather: beyond the bound the oldest go, each counted and said once,
// and a source that would rather wait is told when there is room again.
TEST(CommandQueue, BeyondItsBoundTheOldestAreDroppedCountedAndSaidOnce) {
  VirtualClock clock(WallTime{2026, 12, 22, 10, 0, 0, 0});
  NullHost host;
  CommandQueue queue(3);
  host.addSource(queue);
  Machine machine(clock, host);
  std::vector<std::string> carriedOut;
  queue.onReply([&](const std::string& origin, const ConsoleReply&) { carriedOut.push_back(origin); });
  int told = 0;
  queue.onFirstDrop([&told] { ++told; });

  for (int line = 1; line <= 3; ++line) EXPECT_EQ(queue.pushLine("show", "line " + std::to_string(line)), std::nullopt);
  EXPECT_FALSE(queue.waitForRoom(std::chrono::milliseconds(1))) << "full, with nothing dropped yet";
  EXPECT_EQ(queue.dropped(), 0U);
  for (int line = 4; line <= 7; ++line) queue.pushLine("show", "line " + std::to_string(line));
  EXPECT_EQ(queue.dropped(), 4U);
  EXPECT_EQ(told, 1);

  // A waiter for room is woken when the machine takes what waits.
  std::atomic<bool> roomFound = false;
  std::thread waiter([&] { roomFound = queue.waitForRoom(std::chrono::seconds(30)); });
  machine.inputRead();
  waiter.join();
  EXPECT_TRUE(roomFound);
  EXPECT_EQ(carriedOut, (std::vector<std::string>{"line 5", "line 6", "line 7"}));

  // Dropped ones are counted on, but said only the once.
  for (int line = 8; line <= 12; ++line) queue.pushLine("show", "line " + std::to_string(line));
  EXPECT_EQ(queue.dropped(), 6U);
  EXPECT_EQ(told, 1);
  carriedOut.clear();
  machine.inputRead();
  EXPECT_EQ(carriedOut, (std::vector<std::string>{"line 10", "line 11", "line 12"}));
}

}  // namespace
}  // namespace homeport
