// catdoor in a real terminal (tmux) with its printer on a FIFO, as a person who pipes
// the printer into another program meets it: a reader that goes away is the printer's
// fault course, and a FIFO that nobody reads never holds the program past a signal.
// Either way the terminal is given back as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "headless_run.h"
#include "tmux_session.h"

namespace {

using homeport::testing::TmuxSession;

constexpr const char* kHeldFlap = "at 0.2 button A1 down\n";

struct Terminal {
  explicit Terminal(const std::string& name) : files(CATDOOR_BIN, "catdoor-terminal-" + name) {
    fifo = files.path("fifo");
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(files.path("script.txt")) << kHeldFlap;
  }
  std::string command() const {
    return "env SDL_AUDIODRIVER=dummy TERM=xterm-256color " CATDOOR_BIN " --terminal --printer " + fifo + " --script " +
           files.path("script.txt") + " 2>" + files.path("stderr.txt");
  }
  // At 80 columns a cell of the screen is two of the terminal's: "O U T".
  static bool showing(TmuxSession& pane, const std::string& text) {
    std::string spaced;
    for (const char c : text) spaced += spaced.empty() ? std::string(1, c) : std::string(" ") + c;
    return TmuxSession::waitFor([&] {
      const auto grid = pane.grid();
      for (std::size_t row = 0; row < grid.size(); ++row) {
        if (homeport::testing::rowText(grid, row).find(spaced) != std::string::npos) return true;
      }
      return false;
    });
  }
  static bool restored(TmuxSession& pane) {
    return TmuxSession::waitFor([&] { return pane.paneFormat("#{alternate_on} #{cursor_flag}") == "0 1"; }) &&
           pane.terminalSettingsRestored();
  }

  homeport::testing::HeadlessRun files;
  std::string fifo;
};

TEST(CatDoorTerminal, APrinterReaderThatGoesAwayIsADeviceFaultOnTheScreenAndTheTerminalIsRestored) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  Terminal t("reader-gone");
  std::string taken;
  std::thread reader([&] {
    const int fd = ::open(t.fifo.c_str(), O_RDONLY);
    char chunk[64];
    for (ssize_t n; taken.find('\n') == std::string::npos && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
      taken.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
  TmuxSession pane("catdoor-reader-gone", 80, 25, t.command());
  // The report stays up until a key is pressed.
  EXPECT_TRUE(Terminal::showing(pane, "Device Fault at address")) << pane.capture();
  reader.join();
  EXPECT_EQ(taken.rfind("THE CAT IS OUT AT ", 0), 0U) << taken;
  EXPECT_FALSE(pane.commandEnded());
  pane.type("x");
  ASSERT_TRUE(TmuxSession::waitFor([&] { return pane.commandEnded(); })) << pane.capture();
  EXPECT_EQ(pane.exitStatus(), 1);
  EXPECT_TRUE(Terminal::restored(pane));
  EXPECT_NE(t.files.read("stderr.txt").find("catdoor: printer " + t.fifo + ": the reader has gone (Broken pipe)"),
            std::string::npos)
      << t.files.read("stderr.txt");
}

TEST(CatDoorTerminal, AFifoThatNobodyReadsHoldsTheProgramOnlyUntilASignal) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  Terminal t("no-reader");
  TmuxSession pane("catdoor-no-reader", 80, 25, t.command());
  // The program is waiting for the printer: the line is on the screen, not printed.
  ASSERT_TRUE(Terminal::showing(pane, "OUT AT")) << pane.capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(pane.commandEnded());

  // The program's own process (the pane's shell runs it): by its command line.
  pid_t program = 0;
  if (FILE* p = ::popen(("pgrep -f '^" CATDOOR_BIN " --terminal --printer " + t.fifo + "'").c_str(), "r")) {
    if (std::fscanf(p, "%d", &program) != 1) program = 0;
    ::pclose(p);
  }
  ASSERT_GT(program, 0);
  const auto sent = std::chrono::steady_clock::now();
  ::kill(program, SIGTERM);
  ASSERT_TRUE(TmuxSession::waitFor([&] { return pane.commandEnded(); })) << pane.capture();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  EXPECT_EQ(pane.exitStatus(), 128 + SIGTERM);
  EXPECT_TRUE(Terminal::restored(pane));
}

}  // namespace
