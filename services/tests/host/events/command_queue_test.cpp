#include "events/command_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "clock.h"
#include "machine.h"

namespace homeport {
namespace {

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

}  // namespace
}  // namespace homeport
