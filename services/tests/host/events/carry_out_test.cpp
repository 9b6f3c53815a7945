// A console command carried out: show and help, the script's messages for a wrong
// line, and a failed dump that ends nothing.
#include "events/carry_out.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console_fixture.h"
#include "events/grammar.h"

namespace homeport {
namespace {

using testing::Console;

TEST_F(Console, ShowTellsTheSensorsButtonsAndPrinterAsTheMachineSeesThem) {
  say("axis 0 91");
  say("button A1 down");
  say("printer paper-out");
  const ConsoleReply shown = say("show");
  ASSERT_EQ(shown.page.size(), 9U);
  // The sensor says 91 but the program has not sampled it yet.
  EXPECT_EQ(shown.page[0], "axis 0 inside temp F  91    read 0");
  EXPECT_EQ(shown.page[1], "axis 1                none  read 0");
  EXPECT_EQ(shown.page[4], "button A1 garage door down");
  EXPECT_EQ(shown.page[5], "button A2             up");
  EXPECT_EQ(shown.page[8], "printer               paper-out");
  machine.gamePort().readStick(0);
  EXPECT_EQ(say("show").page[0], "axis 0 inside temp F  91");
  machine.printer().setPort(nullptr);
  EXPECT_EQ(say("show").page[8], "printer               no printer port");

  // Help is one screen of the narrowest terminal: 24 rows, 40 columns with its margin.
  const ConsoleReply help = say("  help  # what is there");
  EXPECT_LE(help.page.size(), 24U);
  for (const std::string& line : help.page) EXPECT_LE(line.size(), 39U) << line;
}

// A tap from the console shows as down until the program reads the button, and the
// help names it.
TEST_F(Console, ATappedButtonShowsDownUntilTheProgramHasReadIt) {
  machine.gamePort().enableButtons(clock.now());
  say("button A1 tap");
  EXPECT_EQ(say("show").page[4], "button A1 garage door down");
  EXPECT_EQ(machine.gamePort().readButton(1, clock.now()), -1);
  EXPECT_EQ(say("show").page[4], "button A1 garage door up");
  bool named = false;
  for (const std::string& line : consoleHelp()) named = named || line.find("tap") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(Console, WrongLinesGetTheScriptsMessagesAndAFailedDumpEndsNothing) {
  struct Bad {
    const char* line;
    const char* message;
  };
  for (const Bad& bad : {
           Bad{"show all", "extra argument 'all' (usage: show)"},
           Bad{"helpme", "unknown event 'helpme' (expected axis, button, key, type, break, printer, snapshot, "
                         "screen or end)"},
           Bad{"axis 0", "missing argument (usage: axis N VALUE)"},
       }) {
    try {
      parseConsoleCommand(bad.line, 3);
      ADD_FAILURE() << bad.line << " was taken";
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.message(), bad.message);
      EXPECT_EQ(e.line(), 3);
    }
  }
  EXPECT_FALSE(parseConsoleCommand("  # a comment").has_value());

  const ConsoleReply failed = say("snapshot /nonexistent-folder/now.png");
  EXPECT_TRUE(failed.fault);
  EXPECT_EQ(failed.message, "snapshot /nonexistent-folder/now.png: No such file or directory");
  const std::string path =
      (std::filesystem::temp_directory_path() / ("homeport-console-screen-" + std::to_string(::getpid()) + ".txt"))
          .string();
  const ConsoleReply written = say("screen " + path);
  EXPECT_FALSE(written.fault);
  EXPECT_EQ(written.message, "written: " + path);
  EXPECT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(path);
  EXPECT_THROW(say("end"), ProgramExit);
}

}  // namespace
}  // namespace homeport
