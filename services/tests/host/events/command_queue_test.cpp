#include "events/command_queue.h"

#include <gtest/gtest.h>

#include <thread>

#include "clock.h"
#include "events/grammar.h"
#include "machine.h"

namespace homeport {
namespace {

// A command is a script's event line without "at T", and a wrong one gets the
// script's message with the command's own usage.
TEST(CommandLine, TheScriptsGrammarWithoutTheTime) {
  EXPECT_EQ(parseCommand("axis 0 72"), EventAction(event::SetAxis{0, 72}));
  EXPECT_EQ(parseCommand("axis 1 none\r"), EventAction(event::SetAxis{1, std::nullopt}));
  EXPECT_EQ(parseCommand("button A1 down"), EventAction(event::SetButton{Button::a1, true}));
  EXPECT_EQ(parseCommand("  type \"xy\"  # a comment"), EventAction(event::TypeKeys{{"x", "y"}}));
  EXPECT_EQ(parseCommand("printer offline"), EventAction(event::SetPrinter{PrinterState::offline}));
  EXPECT_EQ(parseCommand("snapshot now.png"), EventAction(event::Snapshot{"now.png"}));
  EXPECT_EQ(parseCommand("   # nothing but a comment"), std::nullopt);

  struct Bad {
    const char* line;
    const char* message;
  };
  for (const Bad& bad : {
           Bad{"axis 4 10", "axis number must be 0 to 3, not '4'"},
           Bad{"axis 0", "missing argument (usage: axis N VALUE)"},
           Bad{"at 1 axis 0 3", "unknown event 'at' (expected axis, button, key, type, break, printer, "
                                "snapshot, screen or end)"},
           Bad{"break now", "extra argument 'now' (usage: break)"},
       }) {
    try {
      parseCommand(bad.line, 7);
      ADD_FAILURE() << bad.line << " was taken";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.message(), bad.message) << bad.line;
      EXPECT_EQ(e.line(), 7);
    }
  }
  // A script's line keeps the "at T" in its usage.
  EXPECT_THROW(parseScript("at 0 axis 0\n"), ScriptError);
  try {
    parseScript("at 0 axis 0\n");
  } catch (const ScriptError& e) {
    EXPECT_EQ(e.message(), "missing argument (usage: at T axis N VALUE)");
  }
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

}  // namespace
}  // namespace homeport
