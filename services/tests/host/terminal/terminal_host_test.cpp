// homepanel in a real terminal (tmux), as a person runs it over ssh: the panel at
// 60 and 40 columns with every label, readout and lamp in its cell, the console
// that sets a sensor while the program runs, the picture pixel by pixel on a large
// terminal, and the terminal given back on every way out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "files/screen_dumps.h"
#include "headless_run.h"
#include "tmux_session.h"

namespace {

using homeport::testing::PaneCell;
using homeport::testing::PaneGrid;
using homeport::testing::TmuxSession;
using namespace std::chrono_literals;

const std::string kHalfBlock = "\u2580";

std::string colourText(homeport::Rgb c) {
  return "2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
}

struct Box {
  int x1, y1, x2, y2;
};
// The minutes till bed count down with the wall clock's minutes, which a live run and
// its headless reference meet at different seconds: the one number not compared.
constexpr Box kMinutesLeft{216, 120, 247, 127};
bool inMinutesLeft(int x, int y) {
  return x >= kMinutesLeft.x1 && x <= kMinutesLeft.x2 && y >= kMinutesLeft.y1 && y <= kMinutesLeft.y2;
}
// Where homepanel draws its 21 lamps.
constexpr Box kLamps[] = {
    {63, 9, 67, 13},      {120, 9, 124, 13},    {24, 34, 28, 38},     {24, 42, 28, 46},     {24, 50, 28, 54},
    {24, 90, 28, 94},     {24, 98, 28, 102},    {24, 105, 28, 109},   {24, 113, 28, 117},   {128, 122, 132, 126},
    {128, 155, 132, 159}, {265, 154, 269, 158}, {24, 155, 28, 159},   {24, 162, 28, 166},   {24, 169, 28, 173},
    {24, 179, 28, 183},   {208, 154, 212, 158}, {208, 162, 212, 166}, {208, 169, 212, 173}, {208, 179, 212, 183},
    {136, 179, 140, 183},
};

// The panel as the pane shows it, read back into the screen's cells.
struct PanelView {
  PanelView(PaneGrid g, int terminalColumns)
      : grid(std::move(g)), perCell(terminalColumns >= 80 ? 2 : 1), left((terminalColumns - 40 * perCell) / 2) {}

  const PaneCell* cell(int row, int terminalColumn) const {
    if (row < 1 || static_cast<std::size_t>(row) > grid.size()) return nullptr;
    const auto& line = grid[static_cast<std::size_t>(row - 1)];
    if (terminalColumn < 1 || static_cast<std::size_t>(terminalColumn) > line.size()) return nullptr;
    return &line[static_cast<std::size_t>(terminalColumn - 1)];
  }
  // The first terminal column of text cell `column` (from 1).
  int columnOf(int column) const { return left + (column - 1) * perCell + 1; }

  // The colours shown over a box of pixels: each half block that it touches.
  std::set<std::string> coloursOver(const Box& b) const {
    std::set<std::string> shown;
    const int part = 8 / perCell;
    for (int y = b.y1; y <= b.y2; ++y) {
      for (int x = b.x1; x <= b.x2; ++x) {
        const PaneCell* c = cell(y / 8 + 1, left + x / part + 1);
        if (c == nullptr) continue;
        const bool top = y % 8 < 4;
        shown.insert(top && c->text == kHalfBlock ? c->fg : c->bg);
      }
    }
    return shown;
  }

  PaneGrid grid;
  int perCell;
  int left;
};

// Every text cell of the headless screen `expected` (25 rows of 40) stands in the pane
// in the letters' colour, rows 1 to `rows`; every lamp of `picture` shows in its colour.
void expectPanel(const PanelView& view, const std::vector<std::string>& expected, const homeport::Picture& picture,
                 int rows, const std::string& where) {
  const std::string letters = colourText({0xAA, 0x55, 0x00});  // brown on blue
  const std::string blue = colourText({0x00, 0x00, 0xAA});
  const std::string green = colourText({0x00, 0xAA, 0x00});
  for (int row = 1; row <= rows; ++row) {
    const std::string& line = expected[static_cast<std::size_t>(row - 1)];
    for (int column = 1; column <= 40; ++column) {
      const char want = line[static_cast<std::size_t>(column - 1)];
      if (want == '#') continue;  // a box: its colours are checked below
      if (inMinutesLeft((column - 1) * 8, (row - 1) * 8)) continue;
      const PaneCell* got = view.cell(row, view.columnOf(column));
      ASSERT_NE(got, nullptr) << where << ": no cell at row " << row << ", column " << column;
      EXPECT_EQ(got->text, std::string(1, want)) << where << ": row " << row << ", column " << column;
      if (want != ' ') {
        EXPECT_EQ(got->fg, letters) << where << ": row " << row << ", column " << column;
        EXPECT_EQ(got->bg, blue) << where << ": row " << row << ", column " << column;
      }
    }
  }
  for (const Box& lamp : kLamps) {
    const std::string colour = colourText(picture.at((lamp.x1 + lamp.x2) / 2, (lamp.y1 + lamp.y2) / 2));
    const std::set<std::string> shown = view.coloursOver(lamp);
    const std::string at = where + ": the lamp at " + std::to_string(lamp.x1) + "," + std::to_string(lamp.y1);
    if (colour == green) {
      EXPECT_TRUE(shown.count(green)) << at << " is not green";
    } else {
      EXPECT_FALSE(shown.count(green)) << at << " is green";
    }
  }
}

struct Reference {
  std::vector<std::string> rows;
  homeport::Picture picture;
};

// The same panel headless: its text grid and picture at each inside temperature.
std::map<int, Reference> headlessReference() {
  homeport::testing::HeadlessRun r(HOMEPANEL_BIN, "homepanel-terminal-reference");
  EXPECT_EQ(r.run("at 0 axis 0 72\nat 0 axis 1 30\nat 0.5 screen @72.txt\nat 0.5 snapshot @72.png\n"
                  "at 0.6 axis 0 91\nat 1 screen @91.txt\nat 1 snapshot @91.png\nat 1.1 key q\n"),
            0)
      << r.errors;
  std::map<int, Reference> out;
  for (const int t : {72, 91}) {
    out[t] = {r.rows(std::to_string(t) + ".txt"), homeport::readSnapshot(r.path(std::to_string(t) + ".png"))};
  }
  return out;
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

TEST(HomePanelTerminal, EveryLabelReadoutAndLampAt60And40ColumnsAndTheConsoleSetsASensor) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const auto reference = headlessReference();
  for (const int columns : {60, 40}) {
    const std::string where = std::to_string(columns) + " x 25";
    homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-terminal-" + std::to_string(columns));
    writeFile(files.path("script.txt"), "at 0 axis 0 72\nat 0 axis 1 30\n");
    TmuxSession live("panel-" + std::to_string(columns), columns, 25,
                     "env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " HOMEPANEL_BIN
                     " --terminal --printer " +
                         files.path("printer.txt") + " --script " + files.path("script.txt"));
    PanelView view({}, columns);
    auto showing = [&](const std::string& readout) {
      return TmuxSession::waitFor([&] {
        view = PanelView(live.grid(), columns);
        // "Q quits" stands over the last row for the first moment of the run.
        return view.grid.size() >= 25 && homeport::testing::rowText(view.grid, 3).find(readout) != std::string::npos &&
               homeport::testing::rowText(view.grid, 24).find("Q quits") == std::string::npos;
      });
    };
    ASSERT_TRUE(showing(" 72")) << where << ":\n" << live.capture();
    expectPanel(view, reference.at(72).rows, reference.at(72).picture, 25, where + ", 72 F");

    // The console: Ctrl+] and a command; the readout and the attic fan's lamp follow
    // within a second, while the program runs on.
    live.keys("C-]");
    live.type("axis 0 91");
    live.keys("Enter");
    const auto sent = std::chrono::steady_clock::now();
    const std::string green = colourText({0x00, 0xAA, 0x00});
    ASSERT_TRUE(TmuxSession::waitFor([&] {
      view = PanelView(live.grid(), columns);
      return homeport::testing::rowText(view.grid, 3).find(" 91") != std::string::npos &&
             view.coloursOver(kLamps[0]).count(green) > 0;
    })) << where
        << ":\n"
        << live.capture();
    // Within a second on an idle machine, longer as the machine's load says.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(),
              homeport::testing::loadFactor())
        << where;
    // The prompt lies over row 25; the rest is the panel at 91.
    expectPanel(view, reference.at(91).rows, reference.at(91).picture, 24, where + ", 91 F");

    live.type("axis 9 1");
    live.keys("Enter");
    EXPECT_TRUE(TmuxSession::waitFor([&] {
      return homeport::testing::rowText(live.grid(), 24).find("axis number must be 0 to 3, not '9'") !=
             std::string::npos;
    })) << where
        << ":\n"
        << live.capture();

    // Keys go to the prompt while it is open: this q does not end the program.
    live.type("q");
    live.keys("Escape");
    EXPECT_TRUE(TmuxSession::waitFor([&] {
      return homeport::testing::rowText(live.grid(), 24).find('>') == std::string::npos;
    })) << live.capture();
    EXPECT_FALSE(live.commandEnded()) << where;
    live.type("q");
    ASSERT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << where;
    EXPECT_EQ(live.exitStatus(), 0) << where;
    // tmux reads what the program wrote a little after the program has ended.
    EXPECT_TRUE(TmuxSession::waitFor([&] { return live.paneFormat("#{alternate_on} #{cursor_flag}") == "0 1"; }))
        << where << ": " << live.paneFormat("#{alternate_on} #{cursor_flag}");
    EXPECT_TRUE(live.terminalSettingsRestored()) << where;
  }
}

TEST(HomePanelTerminal, TheStatusLineShowsTheProgramSensorsPrinterAndConsoleKey) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-terminal-status");
  writeFile(files.path("script.txt"), "at 0 axis 0 72\nat 0 axis 1 30\n");
  TmuxSession run("status", 110, 26,
                  "env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " HOMEPANEL_BIN
                  " --terminal --printer none --script " +
                      files.path("script.txt") + " --time-limit 20");
  EXPECT_TRUE(TmuxSession::waitFor([&] {
    return homeport::testing::rowText(run.grid(), 25)
               .find("homepanel | inside temp F 72 | daylight % 30 | garage door up | no printer | Ctrl+] console | "
                     "Q quits") == 0;
  })) << run.capture();
  run.type("q");
  EXPECT_TRUE(TmuxSession::waitFor([&] { return run.commandEnded(); }));
}

// A large terminal shows the picture itself, two pixel rows of half blocks to a
// terminal row: every pixel from 320 × 100.
TEST(HomePanelTerminal, LargeTerminalsShowThePicturePixelByPixel) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-terminal-pixels");
  ASSERT_EQ(files.run("at 0 axis 0 91\nat 0 axis 1 24\nat 1 snapshot @panel.png\nat 1.1 key q\n"), 0) << files.errors;
  const homeport::Picture picture = homeport::readSnapshot(files.path("panel.png"));
  writeFile(files.path("live.txt"), "at 0 axis 0 91\nat 0 axis 1 24\n");
  for (const int scale : {1}) {
    const int columns = 320 / scale + 10;
    const int rows = 100 / scale + 2;
    const std::string where = "scale " + std::to_string(scale);
    TmuxSession live("pixels-" + std::to_string(scale), columns, rows,
                     "env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " HOMEPANEL_BIN
                     " --terminal --printer " +
                         files.path("printer.txt") + " --script " + files.path("live.txt"));
    const int left = 5;
    PaneGrid grid;
    // The half block over pixel (x, y): its top or bottom colour.
    auto shownAt = [&grid, left, scale](int x, int y) -> std::string {
      const std::size_t row = static_cast<std::size_t>(y / (2 * scale));
      const std::size_t column = static_cast<std::size_t>(left + x / scale);
      if (row >= grid.size() || column >= grid[row].size()) return "none";
      const PaneCell& c = grid[row][column];
      return (y / scale) % 2 == 0 && c.text == kHalfBlock ? c.fg : c.bg;
    };
    // Every pixel of one colour where the snapshot has it; the minutes left may tick.
    // A loaded machine may show the picture half drawn for a while, so the whole
    // picture is waited for, and the first pixel still wrong is told if it never comes.
    int compared = 0;
    std::string wrong;
    auto matches = [&] {
      grid = live.grid();
      compared = 0;
      for (int y = 0; y + scale <= 200; y += scale) {
        for (int x = 0; x + scale <= 320; x += scale) {
          // At 2 × 2 pixels a block, only one of a single colour says what must show.
          const homeport::Rgb first = picture.at(x, y);
          bool uniform = true;
          for (int dy = 0; dy < scale; ++dy) {
            for (int dx = 0; dx < scale; ++dx) uniform = uniform && picture.at(x + dx, y + dy) == first;
          }
          if (!uniform || inMinutesLeft(x, y)) continue;
          ++compared;
          if (shownAt(x, y) != colourText(first)) {
            wrong = "pixel " + std::to_string(x) + "," + std::to_string(y) + " shows " + shownAt(x, y) + ", not " +
                    colourText(first);
            return false;
          }
        }
      }
      return true;
    };
    ASSERT_TRUE(TmuxSession::waitFor(matches)) << where << ": " << wrong << ":\n" << live.capture();
    EXPECT_GE(compared, scale == 1 ? 63700 : 12000) << where;
    EXPECT_NE(homeport::testing::rowText(grid, static_cast<std::size_t>(100 / scale)).find("homepanel | "),
              std::string::npos)
        << where << ": the status line";
    live.type("q");
    EXPECT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << where;
  }
}

}  // namespace

namespace {

// The ways a terminal run can end, and the terminal as each leaves it: the normal
// screen, the cursor shown, the settings of before (no raw mode).
TEST(HomePanelTerminal, TheTerminalIsGivenBackOnEveryWayOut) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  struct WayOut {
    const char* name;
    const char* signal;  // sent once the panel is up; none: the run ends by itself
    const char* script;
    int status;
    const char* keyAfter;  // typed once the signal is sent: "q" when the run goes on
  };
  for (const WayOut& w : {
           WayOut{"sigterm", "TERM", "", 128 + SIGTERM, nullptr},
           WayOut{"sighup", "HUP", "", 128 + SIGHUP, nullptr},
           WayOut{"sigquit", "QUIT", "", 128 + SIGQUIT, nullptr},
           WayOut{"sigsegv", "SEGV", "", 128 + SIGSEGV, nullptr},
           WayOut{"sigabrt", "ABRT", "", 128 + SIGABRT, nullptr},
           // Ctrl-Break, and a broken pipe somewhere: neither ends the run.
           WayOut{"sigint", "INT", "", 0, "q"},
           WayOut{"sigpipe", "PIPE", "", 0, "q"},
           // A dump that cannot be written (its folder is taken away once the panel is
           // up) throws the run's end through the host.
           WayOut{"dump", nullptr, "at 2 snapshot @gone/x.png\n", 2, nullptr},
           // The printer's reader goes away after the first lines: the next line is a
           // Device Fault, which ends homepanel with its report, up until a key.
           WayOut{"printer-pipe", nullptr, "at 0 axis 0 91\nat 1.5 axis 0 70\nat 2 axis 0 95\n", 1, "x"},
       }) {
    homeport::testing::HeadlessRun files(HOMEPANEL_BIN, std::string("homepanel-wayout-") + w.name);
    std::string script = w.script;
    if (const auto at = script.find('@'); at != std::string::npos) script.replace(at, 1, files.path(""));
    writeFile(files.path("script.txt"), script);
    std::filesystem::create_directories(files.path("gone"));
    const bool printerPipe = std::string(w.name) == "printer-pipe";
    std::string printer = files.path("printer.txt");
    std::string reader;
    if (printerPipe) {
      printer = files.path("printer-fifo");
      ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
      reader = "head -c 1 " + printer + " >/dev/null & ";
    }
    writeFile(files.path("run.sh"), reader + "echo $$ >" + files.path("pid") +
                                        "\nexec env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " +
                                        HOMEPANEL_BIN + " --terminal --printer " + printer + " --script " +
                                        files.path("script.txt") + " --time-limit 60\n");
    TmuxSession live(w.name, 60, 25, "sh " + files.path("run.sh"));
    ASSERT_TRUE(TmuxSession::waitFor([&] {
      return live.paneFormat("#{alternate_on}") == "1" &&
             homeport::testing::rowText(live.grid(), 1).find("ATTIC") != std::string::npos;
    })) << w.name
        << ":\n"
        << live.capture();
    std::filesystem::remove_all(files.path("gone"));
    if (w.signal != nullptr) {
      ASSERT_EQ(std::system(("kill -" + std::string(w.signal) + " " + files.read("pid")).c_str()), 0) << w.name;
    }
    if (w.keyAfter != nullptr) {
      if (std::string(w.keyAfter) == "q") {
        // The run goes on: it still draws, and ends by the quit key.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(live.commandEnded()) << w.name;
      } else {
        EXPECT_TRUE(TmuxSession::waitFor([&] { return live.capture().find("Device Fault") != std::string::npos; }))
            << w.name << ":\n"
            << live.capture();
      }
      live.type(w.keyAfter);
    }
    ASSERT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << w.name << ":\n" << live.capture();
    EXPECT_EQ(live.exitStatus(), w.status) << w.name;
    EXPECT_TRUE(TmuxSession::waitFor([&] { return live.paneFormat("#{alternate_on} #{cursor_flag}") == "0 1"; }))
        << w.name << ": " << live.paneFormat("#{alternate_on} #{cursor_flag}");
    EXPECT_TRUE(live.terminalSettingsRestored())
        << w.name << ": " << live.read("stty-before") << " / " << live.read("stty-after");
  }
}

}  // namespace

// catdoor in a real terminal (tmux) with its printer on a FIFO, as a person who pipes
// the printer into another program meets it: a reader that goes away is the printer's
// fault course, and a FIFO that nobody reads never holds the program past a signal.
// Either way the terminal is given back as it was.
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
  static bool showing(TmuxSession& pane, const std::string& text) {
    return TmuxSession::waitFor([&] {
      const auto grid = pane.grid();
      for (std::size_t row = 0; row < grid.size(); ++row) {
        if (homeport::testing::rowText(grid, row).find(text) != std::string::npos) return true;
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
