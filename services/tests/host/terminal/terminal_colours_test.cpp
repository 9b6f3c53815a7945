#include "terminal/terminal_colours.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "headless_run.h"

namespace homeport {
namespace {

TEST(TerminalColours, TheDepthFollowsTheTerminalsEnvironment) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourDepth depth;
  };
  for (const Case& c : {
           Case{"truecolor", "xterm-256color", ColourDepth::trueColour},
           Case{"24bit", "screen", ColourDepth::trueColour},
           Case{nullptr, "xterm-256color", ColourDepth::palette256},
           Case{"", "tmux-256color", ColourDepth::palette256},
           Case{"yes", "xterm", ColourDepth::sixteen},  // only these two words promise 24 bits
           Case{nullptr, "linux", ColourDepth::sixteen},
           Case{nullptr, nullptr, ColourDepth::sixteen},
       }) {
    EXPECT_EQ(colourDepthOf(c.colorterm, c.term), c.depth) << (c.term ? c.term : "no TERM");
  }
  EXPECT_EQ(colourDepthNamed("256"), ColourDepth::palette256);
  EXPECT_EQ(colourDepthNamed("truecolor"), ColourDepth::trueColour);
  EXPECT_EQ(colourDepthNamed("88"), std::nullopt);
}

TEST(TerminalColours, EachDepthWritesItsOwnCodes) {
  struct Case {
    int adapter;
    ColourDepth depth;
    bool foreground;
    const char* code;
  };
  for (const Case& c : {
           Case{1, ColourDepth::trueColour, true, "\x1b[38;2;0;0;170m"},
           // The adapter's blue is nearest to the cube's (0, 0, 175); its dark grey to
           // the grey ramp's 88.
           Case{1, ColourDepth::palette256, false, "\x1b[48;5;19m"},
           Case{8, ColourDepth::palette256, true, "\x1b[38;5;240m"},
           Case{15, ColourDepth::palette256, true, "\x1b[38;5;231m"},
           // The sixteen: the terminal counts red as 1 and blue as 4, the adapter the
           // other way round; the light ones are the bright codes.
           Case{1, ColourDepth::sixteen, false, "\x1b[44m"},
           Case{4, ColourDepth::sixteen, true, "\x1b[31m"},
           Case{6, ColourDepth::sixteen, true, "\x1b[33m"},
           Case{12, ColourDepth::sixteen, true, "\x1b[91m"},
           Case{14, ColourDepth::sixteen, false, "\x1b[103m"},
       }) {
    std::string out;
    appendColourCode(out, c.foreground, adapterColour(c.adapter), c.depth);
    EXPECT_EQ(out, c.code) << "adapter colour " << c.adapter;
  }
  // A grey of a screen without colour burst goes to the nearest of the sixteen.
  EXPECT_EQ(nearestAdapterColour(Rgb{0x60, 0x60, 0x60}), 8);
}

}  // namespace
}  // namespace homeport

// homepanel's colours in a terminal: as its environment says, or --colors.
namespace {

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Every colour code in what the program wrote: "38;5;19", "31", "48;2;0;0;170".
std::set<std::string> colourCodes(const std::string& bytes) {
  std::set<std::string> codes;
  const std::regex sgr("\x1b\\[([0-9;]*)m");
  for (std::sregex_iterator i(bytes.begin(), bytes.end(), sgr), end; i != end; ++i) {
    const std::string p = (*i)[1];
    if (p != "0" && !p.empty()) codes.insert(p);
  }
  return codes;
}

TEST(HomePanelTerminal, ColoursFollowTheTerminalOrColors) {
  homeport::testing::HeadlessRun dir(HOMEPANEL_BIN, "homepanel-terminal-colours");
  writeFile(dir.path("script.txt"), "at 0 axis 0 91\nat 0 axis 1 24\nat 1 end\n");
  auto run = [&dir](const std::string& env, const std::string& options) {
    const std::string cmd = "env -u COLORTERM SDL_AUDIODRIVER=dummy " + env +
                            " " HOMEPANEL_BIN " --terminal --printer " + dir.path("printer.txt") + " --script " +
                            dir.path("script.txt") + " " + options + " >" + dir.path("out.bin") + " 2>" +
                            dir.path("err.txt") + " </dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd << "\n" << dir.read("err.txt");
    return colourCodes(dir.read("out.bin"));
  };
  const std::regex only256("(38|48);5;[0-9]+");
  const std::set<std::string> codes256 = run("TERM=xterm-256color", "");
  EXPECT_GE(codes256.size(), 4U);  // blue, green, red, brown at least
  for (const std::string& c : codes256) EXPECT_TRUE(std::regex_match(c, only256)) << c;

  const std::regex only16("(3[0-7]|4[0-7]|9[0-7]|10[0-7])");
  for (const std::string env : {"TERM=xterm-256color COLORTERM=truecolor", "TERM=linux"}) {
    const std::set<std::string> codes16 = run(env, "--colors 16");
    EXPECT_GE(codes16.size(), 4U);
    for (const std::string& c : codes16) EXPECT_TRUE(std::regex_match(c, only16)) << env << ": " << c;
    // Blue paper, green lamps, red panels, brown letters: the adapter's own colours.
    for (const char* want : {"44", "42", "41", "33"}) EXPECT_TRUE(codes16.count(want)) << env << ": " << want;
  }
  const std::set<std::string> codes24 = run("TERM=xterm COLORTERM=truecolor", "");
  EXPECT_TRUE(codes24.count("48;2;0;0;170")) << "blue paper";

  std::system((HOMEPANEL_BIN " --terminal --colors 88 2>" + dir.path("err.txt") + " </dev/null").c_str());
  EXPECT_NE(dir.read("err.txt").find("--colors: needs 16, 256 or truecolor, not '88'"), std::string::npos)
      << dir.read("err.txt");
}

}  // namespace
