// The picture at the sizes terminals come in (tmux): from 40 × 25 up to a maximised
// window, every label and readout of homepanel and catdoor reads as text in the pane
// and every lamp shows in its colour; the picture lies in the middle at about 4:3;
// a terminal too small says so until it grows; the status line and Ctrl+C say how to
// quit; the console's answers stand in a box that leaves nothing behind; a terminal
// that takes no escape codes is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/screen_dumps.h"
#include "headless_run.h"
#include "tmux_session.h"

namespace {

using homeport::testing::PaneGrid;
using homeport::testing::rowText;
using homeport::testing::TmuxSession;

std::string colourText(homeport::Rgb c) {
  return "2;" + std::to_string(c.r) + ";" + std::to_string(c.g) + ";" + std::to_string(c.b);
}

struct Program {
  const char* name;
  const char* binary;
  const char* script;  // the same events headless and live
  // The screen shows wall-clock times: its digits are not compared, only that they
  // stand where the reference has digits.
  bool wallClockDigits;
};

// homepanel warm enough for the attic fan and dark enough for the grow lights; catdoor
// with a cat gone out and back.
const Program kHomePanel{"homepanel", HOMEPANEL_BIN, "at 0 axis 0 91\nat 0 axis 1 24\n", false};
const Program kCatDoor{"catdoor", CATDOOR_BIN, "at 0.2 button A1 down\nat 0.6 button A1 up\n", true};

struct Reference {
  std::vector<std::string> rows;  // the text grid, '#' where no text is
  homeport::Picture picture;
};

Reference headlessReference(const Program& p) {
  homeport::testing::HeadlessRun r(p.binary, std::string(p.name) + "-sizes-reference");
  EXPECT_EQ(r.run(std::string(p.script) + "at 1.5 screen @ref.txt\nat 1.5 snapshot @ref.png\nat 1.6 end\n"), 0)
      << r.errors;
  return {r.rows("ref.txt"), homeport::readSnapshot(r.path("ref.png"))};
}

// The labels and readouts of a text row: words a single blank apart, as a person reads
// them ("ATTIC FAN", "91"), with the cells they start at.
struct Phrase {
  std::string text;
  int column;  // from 0
};
std::vector<Phrase> phrasesOf(const std::string& row) {
  std::vector<Phrase> out;
  std::size_t i = 0;
  while (i < row.size()) {
    if (row[i] == ' ' || row[i] == '#') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end + 1 < row.size() && row[end + 1] != '#' &&
           (row[end + 1] != ' ' || (end + 2 < row.size() && row[end + 2] != ' ' && row[end + 2] != '#'))) {
      ++end;
    }
    out.push_back({row.substr(i, end - i + 1), static_cast<int>(i)});
    i = end + 1;
  }
  return out;
}

std::string digitsAsZero(std::string text) {
  for (char& c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) c = '0';
  }
  return text;
}

// The minutes till bed follow the wall clock's minutes: the one readout of homepanel
// not compared (row 16, from column 28).
bool wallClockReadout(const Program& p, int row, const Phrase& phrase) {
  return !p.wallClockDigits && row == 16 && phrase.column >= 26 && phrase.column <= 31;
}

// A lamp: a patch of one colour, no larger than a cell, drawn on the picture's boxes
// or on its background (never on a text cell, whose letters are not lamps).
struct Lamp {
  int x1, y1, x2, y2;
  homeport::Rgb colour;
};
std::vector<Lamp> lampsOf(const Reference& ref) {
  const homeport::Picture& pic = ref.picture;
  auto textCell = [&ref](int x, int y) { return ref.rows[static_cast<std::size_t>(y / 8)][x / 8] != '#'; };
  std::map<std::uint32_t, int> count;
  auto key = [](homeport::Rgb c) { return (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b; };
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) ++count[key(pic.at(x, y))];
  }
  const std::uint32_t background =
      std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  std::vector<std::vector<bool>> seen(200, std::vector<bool>(320, false));
  std::vector<Lamp> lamps;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (seen[y][x] || textCell(x, y) || key(pic.at(x, y)) == background) continue;
      const homeport::Rgb colour = pic.at(x, y);
      Lamp lamp{x, y, x, y, colour};
      int area = 0;
      std::vector<std::pair<int, int>> todo{{x, y}};
      seen[y][x] = true;
      while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        ++area;
        lamp = {std::min(lamp.x1, px), std::min(lamp.y1, py), std::max(lamp.x2, px), std::max(lamp.y2, py), colour};
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          const int nx = px + dx;
          const int ny = py + dy;
          if (nx < 0 || ny < 0 || nx >= 320 || ny >= 200 || seen[ny][nx] || textCell(nx, ny)) continue;
          if (pic.at(nx, ny) != colour) continue;
          seen[ny][nx] = true;
          todo.push_back({nx, ny});
        }
      }
      if (lamp.x2 - lamp.x1 < 8 && lamp.y2 - lamp.y1 < 8 && area >= 9) lamps.push_back(lamp);
    }
  }
  return lamps;
}

// Where the picture lies in the pane: the cells painted in the picture's background
// and boxes, told from the terminal's own (no colour).
struct Extent {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int columns() const { return right - left + 1; }
  int rows() const { return bottom - top + 1; }
};
Extent extentOf(const PaneGrid& grid, const std::string& background) {
  Extent e;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    for (std::size_t c = 0; c < grid[r].size(); ++c) {
      if (grid[r][c].bg != background) continue;
      e.left = std::min(e.left, static_cast<int>(c));
      e.right = std::max(e.right, static_cast<int>(c));
      e.top = std::min(e.top, static_cast<int>(r));
      e.bottom = std::max(e.bottom, static_cast<int>(r));
    }
  }
  return e;
}

// The colours the pane shows over a lamp: the half blocks over each of its pixels,
// the picture spread evenly over its extent.
std::set<std::string> coloursOver(const PaneGrid& grid, const Extent& e, const Lamp& lamp) {
  std::set<std::string> shown;
  for (int y = lamp.y1; y <= lamp.y2; ++y) {
    for (int x = lamp.x1; x <= lamp.x2; ++x) {
      const int half = y * 2 * e.rows() / 200;
      const std::size_t row = static_cast<std::size_t>(e.top + half / 2);
      const std::size_t column = static_cast<std::size_t>(e.left + x * e.columns() / 320);
      if (row >= grid.size() || column >= grid[row].size()) continue;
      const auto& cell = grid[row][column];
      shown.insert(half % 2 == 0 && cell.text == "\u2580" ? cell.fg : cell.bg);
    }
  }
  return shown;
}

std::string liveCommand(const Program& p, const homeport::testing::HeadlessRun& files, const std::string& more = "") {
  return "env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " + std::string(p.binary) +
         " --terminal --printer " + files.path("printer.txt") + " --script " + files.path("live.txt") + " " + more;
}

// What is wrong with the pane against the reference, or nothing.
std::optional<std::string> faultOf(const Program& p, const Reference& ref, const std::vector<Lamp>& lamps,
                                   const PaneGrid& grid, int columns, int rows) {
  // Each text row's phrases on one pane row, left to right, the rows top to bottom.
  int lastRow = -1;
  for (int row = 1; row <= 25; ++row) {
    const std::vector<Phrase> phrases = phrasesOf(ref.rows[static_cast<std::size_t>(row - 1)]);
    if (phrases.empty()) continue;
    bool found = false;
    for (int r = lastRow + 1; r < static_cast<int>(grid.size()) && !found; ++r) {
      std::string text = rowText(grid, static_cast<std::size_t>(r));
      if (p.wallClockDigits) text = digitsAsZero(text);
      std::size_t at = 0;
      bool all = true;
      for (const Phrase& phrase : phrases) {
        if (wallClockReadout(p, row, phrase)) continue;
        const std::string want = p.wallClockDigits ? digitsAsZero(phrase.text) : phrase.text;
        const std::size_t where = text.find(want, at);
        if (where == std::string::npos) {
          all = false;
          break;
        }
        at = where + want.size();
      }
      if (all) {
        found = true;
        lastRow = r;
      }
    }
    if (!found) return "text row " + std::to_string(row) + " (" + phrases.front().text + " ...) not found in order";
  }
  const std::string background = colourText(ref.picture.at(0, 0));
  const Extent e = extentOf(grid, background);
  if (e.right < 0) return "no picture";
  // In the middle, and about as wide as a 4:3 screen shows it (8 columns to 3 rows)
  // where the terminal lets it be.
  if (std::abs(e.left - (columns - 1 - e.right)) > 1) return "not in the middle across: " + std::to_string(e.left);
  if (columns >= 80 && e.rows() > 25 && std::abs(e.columns() * 3 - e.rows() * 8) > e.rows() * 8 / 10) {
    return "not 4:3: " + std::to_string(e.columns()) + " x " + std::to_string(e.rows());
  }
  const int below = rows - 1 - e.bottom;
  if (e.top > below || below - e.top > 2) return "not in the middle down: " + std::to_string(e.top);
  const std::string green = colourText({0x00, 0xAA, 0x00});
  for (const Lamp& lamp : lamps) {
    const std::set<std::string> shown = coloursOver(grid, e, lamp);
    const std::string colour = colourText(lamp.colour);
    const std::string at =
        "the lamp at " + std::to_string(lamp.x1) + "," + std::to_string(lamp.y1) + " (" + colour + ")";
    if (shown.count(colour) == 0) return at + " does not show its colour";
    if (colour != green && shown.count(green) > 0) return at + " shows green";
  }
  return std::nullopt;
}

class TerminalSizes : public ::testing::TestWithParam<const Program*> {};

TEST_P(TerminalSizes, EveryLabelReadoutAndLampAtEverySizeInTheMiddle) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  const Program& p = *GetParam();
  const Reference ref = headlessReference(p);
  ASSERT_EQ(ref.rows.size(), 25U);
  const std::vector<Lamp> lamps = lampsOf(ref);
  // homepanel's lit lamps at least: the attic fan, the grow lights and others.
  if (std::string(p.name) == "homepanel") {
    EXPECT_GE(lamps.size(), 5U);
  }
  for (const auto& [columns, rows] : {std::pair{40, 25}, {80, 25}, {120, 40}, {160, 50}, {200, 60}, {250, 70}}) {
    const std::string where = std::string(p.name) + " at " + std::to_string(columns) + " x " + std::to_string(rows);
    homeport::testing::HeadlessRun files(p.binary, std::string(p.name) + "-sizes-" + std::to_string(columns));
    std::ofstream(files.path("live.txt")) << p.script;
    TmuxSession live(std::string(p.name) + "-" + std::to_string(columns), columns, rows, liveCommand(p, files));
    // A loaded machine may show the picture half drawn, or the script not yet played:
    // the whole picture is waited for, and what is still wrong told if it never comes.
    std::optional<std::string> fault = "nothing drawn";
    PaneGrid grid;
    const bool shown = TmuxSession::waitFor([&] {
      grid = live.grid();
      fault = faultOf(p, ref, lamps, grid, columns, rows);
      return !fault;
    });
    EXPECT_TRUE(shown) << where << ": " << fault.value_or("") << "\n" << live.capture();
    if (rows > 25) {
      // The status line says how to quit.
      EXPECT_NE(live.capture().find("Q quits"), std::string::npos) << where;
    }
    // The console ends the run whatever the program waits for (catdoor, whose cat is
    // out, reads no keys until it is back).
    live.keys("C-]");
    live.type("end");
    live.keys("Enter");
    EXPECT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << where;
    EXPECT_EQ(live.exitStatus(), 0) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, TerminalSizes, ::testing::Values(&kHomePanel, &kCatDoor),
                         [](const auto& program) { return std::string(program.param->name); });

std::string paneText(TmuxSession& pane) {
  std::string out;
  const PaneGrid grid = pane.grid();
  for (std::size_t r = 0; r < grid.size(); ++r) out += rowText(grid, r) + "\n";
  return out;
}

TEST(HomePanelTerminal, TooSmallATerminalSaysSoUntilItGrows) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const auto& [columns, rows] : {std::pair{39, 25}, {80, 24}, {30, 12}}) {
    const std::string size = std::to_string(columns) + " \u00d7 " + std::to_string(rows);
    homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-too-small-" + std::to_string(columns));
    std::ofstream(files.path("live.txt")) << kHomePanel.script;
    TmuxSession live("small-" + std::to_string(columns), columns, rows, liveCommand(kHomePanel, files));
    // Word-wrapped to a narrow terminal: the words are looked for one by one, in order.
    auto says = [&](const std::string& text) {
      return TmuxSession::waitFor([&] {
        std::string shown = paneText(live);
        std::replace(shown.begin(), shown.end(), '\n', ' ');
        std::size_t at = 0;
        for (std::size_t i = 0, j; i < text.size(); i = j + 1) {
          j = std::min(text.find(' ', i), text.size());
          at = shown.find(text.substr(i, j - i), at);
          if (at == std::string::npos) return false;
        }
        return shown.find("ATTIC") == std::string::npos;
      });
    };
    EXPECT_TRUE(says("the terminal needs at least 40 \u00d7 25 (now " + size + ")")) << size << "\n" << paneText(live);
    // In the middle: neither on the first row nor on the last.
    const PaneGrid grid = live.grid();
    EXPECT_EQ(rowText(grid, 0).find_first_not_of(' '), std::string::npos) << size;
    live.resize(80, 26);
    EXPECT_TRUE(TmuxSession::waitFor([&] {
      const std::string shown = paneText(live);
      return shown.find("ATTIC") != std::string::npos && shown.find("needs at least") == std::string::npos;
    })) << size
        << " grown to 80 x 26:\n"
        << paneText(live);
    live.type("q");
    EXPECT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << size;
  }
}

// Q quits in the first moment of a run on a terminal with no row for the status
// line, and Ctrl+C says it is Ctrl-Break, on the status line or over the picture.
TEST(HomePanelTerminal, QQuitsIsShownAndCtrlCSaysItIsCtrlBreak) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const int rows : {25, 30}) {
    const std::string where = "80 x " + std::to_string(rows);
    homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-quits-" + std::to_string(rows));
    std::ofstream(files.path("live.txt")) << kHomePanel.script;
    TmuxSession live("quits-" + std::to_string(rows), 80, rows, liveCommand(kHomePanel, files));
    EXPECT_TRUE(TmuxSession::waitFor([&] { return paneText(live).find("Q quits") != std::string::npos; }))
        << where << "\n"
        << paneText(live);
    ASSERT_TRUE(TmuxSession::waitFor([&] { return paneText(live).find("ATTIC") != std::string::npos; })) << where;
    // The notice lasts a moment, which a loaded machine may let pass between two looks:
    // Ctrl+C again until it is seen.
    int presses = 0;
    EXPECT_TRUE(TmuxSession::waitFor([&] {
      if (presses++ % 50 == 0) live.keys("C-c");
      return paneText(live).find("Ctrl+C is Ctrl-Break; Q quits") != std::string::npos;
    })) << where
        << "\n"
        << paneText(live);
    EXPECT_FALSE(live.commandEnded()) << where << ": Ctrl+C ended the run";
    if (rows == 25) {
      // Without a status line the notice goes, and the picture's last row comes back.
      EXPECT_TRUE(TmuxSession::waitFor([&] {
        const std::string shown = paneText(live);
        return shown.find("Ctrl-Break") == std::string::npos && shown.find("GROW LIGHTS") != std::string::npos;
      })) << where
          << "\n"
          << paneText(live);
    }
    live.type("q");
    EXPECT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); })) << where;
    EXPECT_EQ(live.exitStatus(), 0) << where;
  }
}

// show and help answer in a box over the picture, never over the status line; when
// the console closes the pane is as it was before it opened.
TEST(HomePanelTerminal, TheConsolesAnswersStandInABoxThatLeavesNothingBehind) {
  if (!homeport::testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-console-box");
  std::ofstream(files.path("live.txt")) << kHomePanel.script;
  TmuxSession live("console-box", 120, 40, liveCommand(kHomePanel, files));
  // Rows but the one whose minutes till bed may tick meanwhile.
  auto steady = [&] {
    std::string out;
    std::istringstream in(paneText(live));
    for (std::string row; std::getline(in, row);) {
      if (row.find("MIN.") == std::string::npos) out += row + "\n";
    }
    return out;
  };
  // The panel once its first passes have drawn it whole: the same for half a second.
  std::string before;
  ASSERT_TRUE(TmuxSession::waitFor([&] {
    const std::string earlier = steady();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    before = steady();
    return before == earlier && before.find("GROW LIGHTS") != std::string::npos;
  })) << before;
  const PaneGrid first = live.grid();
  std::size_t statusRow = 0;
  while (statusRow < first.size() && rowText(first, statusRow).rfind("homepanel | ", 0) != 0) ++statusRow;
  ASSERT_LT(statusRow, first.size()) << "no status line:\n" << paneText(live);
  for (const std::string command : {"show", "help"}) {
    live.keys("C-]");
    live.type(command);
    live.keys("Enter");
    PaneGrid grid;
    EXPECT_TRUE(TmuxSession::waitFor([&] {
      grid = live.grid();
      const std::string text = paneText(live);
      // The status line is drawn after the box, in a write of its own: a loaded
      // machine may show the one before the other.
      return text.find("\u250c") != std::string::npos && text.find("\u2514") != std::string::npos &&
             (command != "show" || text.find("inside temp F") != std::string::npos) &&
             rowText(grid, statusRow).rfind("homepanel | ", 0) == 0;
    })) << command
        << "\n"
        << paneText(live);
    EXPECT_EQ(rowText(grid, statusRow).rfind("homepanel | ", 0), 0U) << command << ": the status line";
    live.keys("Escape");
    std::string after;
    EXPECT_TRUE(TmuxSession::waitFor([&] {
      after = steady();
      return after == before;
    })) << command
        << ": before\n"
        << before << "after\n"
        << after;
  }
  live.type("q");
  EXPECT_TRUE(TmuxSession::waitFor([&] { return live.commandEnded(); }));
}

// A terminal that takes no escape codes gets none: the run is refused, unless --colors
// says what it takes.
TEST(HomePanelTerminal, ADumbTerminalIsRefusedUnlessColorsSaysOtherwise) {
  homeport::testing::HeadlessRun files(HOMEPANEL_BIN, "homepanel-dumb");
  std::ofstream(files.path("live.txt")) << "at 0.3 end\n";
  struct Case {
    const char* env;
    const char* options;
    int status;
    const char* told;
  };
  for (const Case& c : {
           Case{"TERM=dumb", "", 2, "TERM=dumb"},
           Case{"-u TERM", "", 2, "TERM is not set"},
           Case{"TERM=dumb", "--colors 16", 0, nullptr},
           Case{"-u TERM", "--colors 256", 0, nullptr},
       }) {
    const std::string cmd = "env -u COLORTERM " + std::string(c.env) +
                            " SDL_AUDIODRIVER=dummy " HOMEPANEL_BIN " --terminal --printer none --script " +
                            files.path("live.txt") + " " + c.options + " >" + files.path("out.bin") + " 2>" +
                            files.path("err.txt") + " </dev/null";
    const int raw = std::system(cmd.c_str());
    const std::string where = std::string(c.env) + " " + c.options;
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, c.status) << where << "\n" << files.read("err.txt");
    if (c.told != nullptr) {
      EXPECT_NE(files.read("err.txt").find(c.told), std::string::npos) << where << "\n" << files.read("err.txt");
      EXPECT_NE(files.read("err.txt").find("--colors"), std::string::npos) << where;
      EXPECT_EQ(files.read("out.bin").find('\x1b'), std::string::npos) << where << ": escape codes written";
    } else {
      EXPECT_NE(files.read("out.bin").find('\x1b'), std::string::npos) << where << ": nothing drawn";
    }
  }
}

}  // namespace
