#include "events/script_player.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "clock.h"
#include "host.h"
#include "machine.h"

namespace homeport {
namespace {

class ScriptPlayerTest : public ::testing::Test {
 protected:
  ScriptPlayer play(std::string_view text) { return ScriptPlayer(parseScript(text)); }
  void at(Time t) { clock.advanceTo(t); }
  std::string path(const std::string& name) const {
    return ::testing::TempDir() + "script_player_" + std::to_string(::getpid()) + "_" + name;
  }

  VirtualClock clock{WallTime{}};
  NullHost host;
  Machine machine{clock, host};
};

constexpr Time kMs = kUnitsPerMilli;

TEST_F(ScriptPlayerTest, EventsWaitForTheirTimeAndForEveryLineBeforeThem) {
  ScriptPlayer p = play("at 0.010 key a\nat 0.005 key b\nat 0.020 key c\n");
  EXPECT_EQ(p.nextEventTime(), 10 * kMs);

  at(5 * kMs);  // b's time has come, but a comes first in the file
  p.deliverDue(machine);
  EXPECT_EQ(machine.keyboard().waiting(), 0U);

  at(10 * kMs);
  p.deliverDue(machine);
  EXPECT_EQ(machine.keyboard().poll(), "a");
  EXPECT_EQ(machine.keyboard().poll(), "b");
  EXPECT_EQ(machine.keyboard().waiting(), 0U);
  EXPECT_EQ(p.nextEventTime(), 20 * kMs);

  at(25 * kMs);
  p.deliverDue(machine);
  EXPECT_EQ(machine.keyboard().poll(), "c");
  EXPECT_TRUE(p.done());
  EXPECT_EQ(p.nextEventTime(), std::nullopt);
}

// A live run stalled at a read took in what came at that read after its time had
// moved on; played back, the stall brings those lines due at the same read, and no
// later one.
TEST_F(ScriptPlayerTest, AStallBringsDueWhatCameAtTheSameRead) {
  ScriptPlayer p = play("at 0.010 stall 0.5\nat 0.510 key a\nat 0.511 key b\n");
  at(10 * kMs);
  p.deliverDue(machine);
  EXPECT_EQ(clock.now(), 510 * kMs);
  EXPECT_EQ(machine.keyboard().poll(), "a");
  EXPECT_EQ(machine.keyboard().waiting(), 0U);
  EXPECT_EQ(p.nextEventTime(), 511 * kMs);
}

TEST_F(ScriptPlayerTest, EachEventReachesItsDevice) {
  ScriptPlayer p = play("at 0 axis 0 none\n"
                        "at 0 axis 2 none\n"
                        "at 0 axis 3 none\n"
                        "at 0 axis 1 77\n"
                        "at 0 button B2 down\n"
                        "at 0 printer fault\n"
                        "at 0 type \"hi\"\n"
                        "at 0 key F10\n"
                        "at 0 break\n");
  p.deliverDue(machine);
  GamePort& port = machine.gamePort();
  port.readStick(0);
  EXPECT_EQ(port.readStick(1), 77);
  EXPECT_TRUE(port.buttonDown(Button::b2));
  EXPECT_FALSE(port.buttonDown(Button::a1));
  EXPECT_EQ(machine.printerState(), PrinterState::fault);
  Keyboard& keys = machine.keyboard();
  EXPECT_EQ(keys.poll(), "\x03");  // a break comes before the keys already waiting
  EXPECT_EQ(keys.poll(), "h");
  EXPECT_EQ(keys.poll(), "i");
  EXPECT_EQ(keys.poll(), (std::string{'\0', 68}));
}

TEST_F(ScriptPlayerTest, EndLineEndsTheRunWithStatusZeroOnce) {
  ScriptPlayer p = play("at 1 end\n");
  at(kUnitsPerSecond - 1);
  EXPECT_NO_THROW(p.deliverDue(machine));
  at(kUnitsPerSecond);
  try {
    p.deliverDue(machine);
    FAIL() << "the run went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_TRUE(p.done());
  EXPECT_NO_THROW(p.finish(machine));

  // A recording's end gives back the status of a run ended from outside.
  ScriptPlayer signalled = play("at 2 end 143\n");
  at(2 * kUnitsPerSecond);
  try {
    signalled.deliverDue(machine);
    FAIL() << "the run went on";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 143);
  }
}

// A live read that found the program behind moved its time on and then took what
// had come by then: played back, the stall's lines come with it, the later ones not.
TEST_F(ScriptPlayerTest, AStallBringsTheLinesDueByTheTimeItMovedOnTo) {
  ScriptPlayer p = play("at 1 stall 0.5\nat 1.5 key a\nat 1.5 key b\nat " + timeText(1500 * kMs + 1) + " key c\n");
  at(kUnitsPerSecond);
  p.deliverDue(machine);
  EXPECT_EQ(clock.now(), 1500 * kMs);
  EXPECT_EQ(machine.keyboard().poll(), "a");
  EXPECT_EQ(machine.keyboard().poll(), "b");
  EXPECT_EQ(machine.keyboard().waiting(), 0U);
  EXPECT_FALSE(p.done());
}

TEST_F(ScriptPlayerTest, FinishDumpsTheLeftScreenAndDropsTheRest) {
  const std::string text = path("finish.txt");
  const std::string picture = path("finish.png");
  std::remove(text.c_str());
  std::remove(picture.c_str());
  ScriptPlayer p = play("at 0 key a\nat 99 key b\nat 99 end\nat 99 screen " + text + "\nat 100 snapshot " + picture +
                        "\nat 100 axis 1 9\n");
  p.deliverDue(machine);
  ASSERT_EQ(machine.keyboard().poll(), "a");

  machine.screen().printText("Overflow");  // what an ended program might leave
  EXPECT_NO_THROW(p.finish(machine));
  EXPECT_TRUE(p.done());
  EXPECT_EQ(machine.keyboard().waiting(), 0U);
  EXPECT_EQ(clock.now(), 0);

  std::ifstream in(text);
  std::string firstRow;
  ASSERT_TRUE(std::getline(in, firstRow));
  EXPECT_EQ(firstRow.substr(0, 8), "Overflow");
  EXPECT_TRUE(std::ifstream(picture).good());
  std::remove(text.c_str());
  std::remove(picture.c_str());
}

TEST_F(ScriptPlayerTest, DumpThatCannotBeWrittenEndsTheRunWithStatusTwo) {
  const std::string bad = path("no-such-dir/x.txt");
  ScriptPlayer p = play("at 0 screen " + bad + "\n");
  ::testing::internal::CaptureStderr();
  try {
    p.deliverDue(machine);
    ::testing::internal::GetCapturedStderr();
    FAIL() << "a lost dump went unnoticed";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "screen " + bad + ": No such file or directory\n");
  }
}

}  // namespace
}  // namespace homeport
