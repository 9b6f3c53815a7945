#include "terminal/terminal_colours.h"

#include <gtest/gtest.h>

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
