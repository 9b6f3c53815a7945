// The cat's passages, pass by pass, on a machine with no outside but what the test
// sets and a printer whose paper is a string.
#include <gtest/gtest.h>

#include <string>

#include "catdoor.h"
#include "keyboard.h"
#include "machine_fixture.h"

namespace homeport {
namespace {

struct Door : testing::MachineFixture {
  Door() : MachineFixture(WallTime{2026, 12, 22, 7, 30, 0, 0}) { door.startUp(); }
  void flap(bool closed) { machine.setButton(Button::a1, closed); }
  void later(int seconds) { clock.advanceTo(clock.now() + seconds * kUnitsPerSecond); }
  // Columns 6–32 of row 14: the label, two blanks, the event and its time.
  std::string status() const { return row(14).substr(5, 27); }

  CatDoor door{machine};
};

// The exit status of a pass that ends the program; -1 when it went on.
int exitOf(Door& d) {
  try {
    d.door.outingPass();
  } catch (const ProgramExit& e) {
    return e.status;
  }
  return -1;
}

TEST(CatDoorStartUp, TitleAndLabelInGreyOnGreen) {
  Door d;
  EXPECT_EQ(d.machine.screen().mode(), ScreenMode::medium);
  EXPECT_EQ(d.machine.screen().colourOf(0), adapterColour(2));  // green
  EXPECT_EQ(d.machine.screen().colourOf(3), adapterColour(7));  // light grey
  EXPECT_EQ(d.row(4), "     CAT MONITOR AND STATUS REPORT      ");
  EXPECT_EQ(d.row(14), "     THE CAT IS                         ");
  // With the flap shut and no key, nothing changes.
  for (int i = 0; i < 5; ++i) d.door.outingPass();
  EXPECT_FALSE(d.door.outingRecorded());
  EXPECT_EQ(d.row(14), "     THE CAT IS                         ");
  EXPECT_EQ(d.printed(), "");
}

TEST(CatDoorPassages, AHeldSwitchIsAnOutingAndAReturnInTurnOnePerPass) {
  Door d;
  d.flap(true);
  struct Step {
    bool outing;
    std::string status, line;
  };
  const Step steps[] = {
      {true, "THE CAT IS  OUT AT 07:30:00", "THE CAT IS OUT AT 07:30:00\r\n"},
      {false, "THE CAT IS  IN AT  07:30:01", "THE CAT IS IN AT 07:30:01\r\n"},
      {true, "THE CAT IS  OUT AT 07:30:02", "THE CAT IS OUT AT 07:30:02\r\n"},
      {false, "THE CAT IS  IN AT  07:30:03", "THE CAT IS IN AT 07:30:03\r\n"},
  };
  std::string paper;
  for (const Step& s : steps) {
    if (s.outing) {
      d.door.outingPass();
      EXPECT_TRUE(d.door.outingRecorded());
    } else {
      d.door.returnPass();
      EXPECT_TRUE(d.door.switchClosed());
    }
    paper += s.line;
    EXPECT_EQ(d.status(), s.status);
    EXPECT_EQ(d.row(14).substr(32), std::string(8, ' ')) << "nothing of an earlier line remains";
    EXPECT_EQ(d.row(4).substr(5, 29), "CAT MONITOR AND STATUS REPORT");
    EXPECT_EQ(d.printed(), paper);
    d.later(1);
  }
  EXPECT_EQ(d.row(15), std::string(40, ' '));
}

TEST(CatDoorPassages, AnOpenSwitchInTheReturnWaitChangesNothing) {
  Door d;
  d.flap(true);
  d.door.outingPass();
  d.flap(false);
  for (int i = 0; i < 5; ++i) {
    d.door.returnPass();
    EXPECT_FALSE(d.door.switchClosed());
    EXPECT_FALSE(d.door.outingRecorded());
  }
  EXPECT_EQ(d.status(), "THE CAT IS  OUT AT 07:30:00");
  EXPECT_EQ(d.printed(), "THE CAT IS OUT AT 07:30:00\r\n");
}

TEST(CatDoorKeys, TypedDuringTheReturnWaitTheyWaitForTheOutingWait) {
  Door d;
  d.flap(true);
  d.door.outingPass();
  d.flap(false);
  d.machine.typeKey("x");
  d.machine.typeKey("q");
  for (int i = 0; i < 5; ++i) d.door.returnPass();
  EXPECT_EQ(d.machine.keyboard().waiting(), 2U);
  d.later(30);
  d.flap(true);
  d.door.returnPass();
  EXPECT_EQ(d.status(), "THE CAT IS  IN AT  07:30:30");
  d.flap(false);
  EXPECT_EQ(exitOf(d), -1);  // the "x"
  EXPECT_EQ(exitOf(d), 0);   // the "q"
  EXPECT_EQ(d.printed(), "THE CAT IS OUT AT 07:30:00\r\nTHE CAT IS IN AT 07:30:30\r\n");
}

TEST(CatDoorKeys, OnlyQEndsTheRunAndBeforeTheSwitchIsRead) {
  struct Case {
    const char* name;
    std::string key;  // empty: a Ctrl-Break
    int status;
  };
  const Case cases[] = {
      {"Q", "Q", 0},
      {"q", "q", 0},
      {"x", "x", -1},
      {"F1", *keyTextForName("F1"), -1},
      {"Esc", *keyTextForName("Esc"), -1},
      {"Ctrl-Break", "", -1},
  };
  for (const Case& c : cases) {
    Door d;
    d.flap(true);  // the cat at the flap as the key is read
    if (c.key.empty()) {
      d.machine.ctrlBreak();
    } else {
      d.machine.typeKey(c.key);
    }
    EXPECT_EQ(exitOf(d), c.status) << c.name;
    EXPECT_EQ(d.printed(), c.status == 0 ? "" : "THE CAT IS OUT AT 07:30:00\r\n") << c.name;
  }
}

}  // namespace
}  // namespace homeport
