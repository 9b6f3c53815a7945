// The machine console: its prompt, its commands, its status line and its pipe.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "console/console_pipe.h"
#include "console/console_prompt.h"
#include "console/machine_console.h"
#include "console/status_line.h"
#include "events/carry_out.h"
#include "events/command_queue.h"
#include "events/grammar.h"
#include "machine_fixture.h"
#include "pc_keys.h"

namespace homeport {
namespace {

std::string key(PcKey k) { return *pcKeyText(k, {}); }

// Keys in, the prompt's line and outcome out.
TEST(ConsolePrompt, EditsALineKeepsAHistoryAndCloses) {
  ConsolePrompt prompt;
  prompt.open();
  auto type = [&prompt](std::string_view text) {
    for (const char c : text) EXPECT_EQ(prompt.key(std::string(1, c)), ConsolePrompt::Outcome::none);
  };
  type("axis 0 27");
  prompt.key(key(PcKey::left));
  prompt.key(key(PcKey::backspace));  // the 2
  type("9");
  prompt.key(key(PcKey::end));
  type("0");
  EXPECT_EQ(prompt.text(), "axis 0 970");
  prompt.key(key(PcKey::home));
  prompt.key(key(PcKey::del));
  EXPECT_EQ(prompt.text(), "xis 0 970");
  prompt.key("\x15");  // Ctrl+U
  type("axis 0 91");
  ASSERT_EQ(prompt.key(key(PcKey::enter)), ConsolePrompt::Outcome::line);
  EXPECT_EQ(prompt.takeLine(), "axis 0 91");
  EXPECT_EQ(prompt.text(), "");
  type("show");
  ASSERT_EQ(prompt.key(key(PcKey::enter)), ConsolePrompt::Outcome::line);
  prompt.takeLine();

  // Up goes back through the lines entered; Down comes back to the one being typed.
  type("ax");
  prompt.key(key(PcKey::up));
  EXPECT_EQ(prompt.text(), "show");
  prompt.key(key(PcKey::up));
  EXPECT_EQ(prompt.text(), "axis 0 91");
  prompt.key(key(PcKey::up));  // nothing older
  EXPECT_EQ(prompt.text(), "axis 0 91");
  prompt.key(key(PcKey::down));
  prompt.key(key(PcKey::down));
  EXPECT_EQ(prompt.text(), "ax");

  // A message stands on the line until the next key.
  prompt.setMessage("axis number must be 0 to 3, not '4'", true);
  std::size_t cursor = 0;
  EXPECT_EQ(prompt.shown(40, cursor), "> axis number must be 0 to 3, not '4'");
  prompt.key("x");
  EXPECT_EQ(prompt.shown(40, cursor), "> axx");
  EXPECT_EQ(cursor, 5U);
  // A long line scrolls so that the cursor stays in view.
  type(std::string(60, 'y'));
  EXPECT_EQ(prompt.shown(20, cursor), "> " + std::string(17, 'y'));
  EXPECT_EQ(cursor, 19U);

  // Enter on an empty line, Esc, Ctrl+C and the console key all close it.
  for (const std::string& closing :
       {std::string(), key(PcKey::esc), std::string(kBreakText), std::string(kConsoleKeyText)}) {
    prompt.open();
    EXPECT_EQ(prompt.text(), "");
    EXPECT_EQ(prompt.key(closing.empty() ? key(PcKey::enter) : closing), ConsolePrompt::Outcome::closed);
    EXPECT_FALSE(prompt.isOpen());
  }
  // Keys the grammar has no use for are not taken.
  prompt.open();
  prompt.key(key(PcKey::f1));
  prompt.key("\xe9");
  EXPECT_EQ(prompt.text(), "");
}

struct Console : ::testing::Test, testing::MachineFixture {
  Console() {
    wiring.axes[0] = "inside temp F";
    wiring.buttons[0] = "garage door";
  }
  ConsoleReply say(std::string_view line) {
    const auto command = parseConsoleCommand(line);
    EXPECT_TRUE(command.has_value()) << line;
    return command ? carryOutAtConsole(*command, machine, wiring) : ConsoleReply{};
  }
  Wiring wiring;
};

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
  const std::string path = (std::filesystem::temp_directory_path() / "homeport-console-screen.txt").string();
  const ConsoleReply written = say("screen " + path);
  EXPECT_FALSE(written.fault);
  EXPECT_EQ(written.message, "written: " + path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_THROW(say("end"), ProgramExit);
}

TEST_F(Console, TheStatusLineShortensThenLeavesOutWhatIsLeastNeededFirst) {
  wiring.axes[1] = "daylight %";
  wiring.axisUnits[0] = "°F";
  wiring.axisUnits[1] = "%";
  StatusLine status("homepanel", wiring);
  machine.setAxis(0, 91);
  EXPECT_EQ(status.text(machine, 200),
            "homepanel | inside temp F 91 | daylight % none | garage door up | printer ready | Ctrl+] console");
  status.addField([](Machine&) { return std::string("broker up"); }, StatusLine::Need::middle);
  status.addField([](Machine&) { return std::string(); });  // nothing to say: left out
  // The rightmost of the least needed give way first: in short, then not at all.
  EXPECT_EQ(status.text(machine, 83),
            "homepanel | 91°F | axis 1 none | A1 up | printer ready | broker up | Ctrl+] console");
  EXPECT_EQ(status.text(machine, 62), "homepanel | 91°F | printer ready | broker up | Ctrl+] console");
  EXPECT_EQ(status.text(machine, 40), "homepanel | Ctrl+] console");
  EXPECT_EQ(status.text(machine, 10), "homepanel ");
  EXPECT_EQ(status.text(machine, 27), "homepanel | Ctrl+] console");
}

// Lines read on the pipe's thread reach the machine at its next input read; a wrong
// one is told on standard error with its number and the rest go on.
TEST_F(Console, APipesLinesArriveInOrderAndItsWritersMayComeAndGo) {
  const std::string fifo = (std::filesystem::temp_directory_path() / "homeport-console-fifo").string();
  std::filesystem::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  CommandQueue queue;
  queue.setWiring(wiring);
  std::vector<std::string> replies;
  queue.onReply([&replies](const std::string& origin, const ConsoleReply& r) {
    replies.push_back(origin + ": " + (r.page.empty() ? r.message : r.page[0]));
  });
  host.addSource(queue);
  std::string error;
  ::testing::internal::CaptureStderr();
  {
    auto pipe = ConsolePipe::open(fifo, queue, error);
    ASSERT_TRUE(pipe) << error;
    // Two writers, one after the other, as a shell loop makes them.
    for (const char* text : {"axis 0 40\naxis 7 1\n", "button A1 down\nshow\nsnapshot /nonexistent/x.png\n"}) {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::write(fd, text, std::strlen(text)), static_cast<ssize_t>(std::strlen(text)));
      ::close(fd);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (replies.size() < 2 && std::chrono::steady_clock::now() < deadline) {
      machine.inputRead();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }  // the pipe stops here, its thread waiting for more
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "console line 2: axis number must be 0 to 3, not '7'\n");
  EXPECT_EQ(machine.gamePort().sensor(0), 40);
  EXPECT_TRUE(machine.gamePort().buttonDown(Button::a1));
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0], "console line 4: axis 0 inside temp F  40    read 0");
  EXPECT_EQ(replies[1], "console line 5: snapshot /nonexistent/x.png: No such file or directory");
  EXPECT_FALSE(ConsolePipe::open(fifo + "-missing", queue, error));
  EXPECT_EQ(error, "--console " + fifo + "-missing: No such file or directory");
  const std::string folder = std::filesystem::temp_directory_path().string();
  EXPECT_FALSE(ConsolePipe::open(folder, queue, error));
  EXPECT_EQ(error, "--console " + folder + ": a folder, not a named pipe or a file");
  std::filesystem::remove(fifo);
}

}  // namespace
}  // namespace homeport
