/*
 * Exercises Screen from the calls programs make, such as modes, colours, cursor moves, text and
 * boxes, to what a host reads back. Results are checked through the text grid, single pixels, the
 * RGB frame and the generation counter. Cursor rows and columns count from 1, while pixels count
 * from 0, with 8 by 8 pixels to a cell. Pixels hold colour numbers, which the current background
 * and palette turn into adapter colours when read. Many tests start from the MediumScreen fixture,
 * in mode 1 with 40 columns; the others build their own Screen in the start mode.
 */
#include "screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "errors.h"
#include "screen_fixture.h"

namespace homeport {
namespace {

using testing::MediumScreen;
using testing::row;

using Cursor = std::pair<int, int>;

Cursor cursorOf(const Screen& s) { return {s.cursorRow(), s.cursorColumn()}; }

// A call that returns normally is recorded as a failure. A ServiceError with another code fails
// the comparison, and an exception of another type passes on to the test framework.
template <typename F>
void expectIllegal(F&& call) {
  try {
    std::invoke(std::forward<F>(call));
    ADD_FAILURE() << "no error raised";
  } catch (const ServiceError& e) {
    EXPECT_EQ(e.code(), err::kIllegalFunctionCall);
  }
}

TEST(ScreenStart, IsTheClearedEightyColumnTextMode) {
  Screen s;
  EXPECT_EQ(s.mode(), ScreenMode::text);
  EXPECT_EQ(s.columns(), 80);
  EXPECT_EQ(s.width(), 640);
  EXPECT_EQ(cursorOf(s), Cursor(1, 1));
  EXPECT_EQ(s.drawingColour(), 3);
  const std::vector<std::string> blank(25, std::string(80, ' '));
  EXPECT_EQ(s.textGrid(), blank);
  // Text mode shows light grey on black.
  s.printText("A");
  EXPECT_EQ(s.cellCharacter(1, 1), 'A');
  EXPECT_EQ(s.colourOf(7), adapterColour(7));
  // Without this flag a blank cell, all colour 0, would pass the pixel checks.
  bool inkSeen = false;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_TRUE(s.pixel(x, y) == 0 || s.pixel(x, y) == 7);
      inkSeen = inkSeen || s.pixel(x, y) == 7;
    }
  }
  EXPECT_TRUE(inkSeen);
}

// --- modes -----------------------------------------------------------------------

TEST(ScreenMode, SwitchingBlanksTheScreenAndSetsWidthAndTextColour) {
  Screen s;
  s.printText("start");
  s.setScreenMode(1, 0);
  EXPECT_EQ(s.mode(), ScreenMode::medium);
  EXPECT_EQ(s.columns(), 40);
  EXPECT_EQ(s.width(), 320);
  EXPECT_EQ(row(s, 1), std::string(40, ' '));
  s.locateCursor(10, 10);
  s.printText("Hi");  // in colour 3: the grid reads a cell only in the mode's text colour
  EXPECT_EQ(row(s, 10).substr(9, 2), "Hi");
  s.setScreenMode(2);
  EXPECT_EQ(s.mode(), ScreenMode::high);
  EXPECT_EQ(s.columns(), 80);
  EXPECT_EQ(cursorOf(s), Cursor(1, 1));
  EXPECT_EQ(row(s, 10), std::string(80, ' '));
  s.printText("Hi");  // in colour 1
  EXPECT_EQ(row(s, 1).substr(0, 3), "Hi ");
  // Mode 0 is the text mode of the width in use.
  s.setScreenMode(1);
  s.setScreenMode(0);
  EXPECT_EQ(s.mode(), ScreenMode::text);
  EXPECT_EQ(s.columns(), 40);
}

TEST_F(MediumScreen, TheSameModeAgainKeepsTheScreenAndTheCursor) {
  screen.locateCursor(5, 7);
  screen.printText("KEEP");
  screen.fillBox(100, 100, 110, 110, 2);
  const std::vector<std::string> before = screen.textGrid();
  screen.setScreenMode(1, 0);
  screen.setScreenMode(1);  // burst left out: still 0
  EXPECT_EQ(screen.textGrid(), before);
  EXPECT_EQ(screen.pixel(105, 105), 2);
  // A reset cursor would be at 1, 1; instead it stands after the four letters, at column 7 + 4 =
  // 11.
  EXPECT_EQ(cursorOf(screen), Cursor(5, 11));
}

TEST(ScreenMode, BurstIsKeptFromTheLastCallAndTurnsTheColourOff) {
  Screen s;
  s.setScreenMode(1, 1);
  EXPECT_TRUE(s.colourBurstOff());
  // Background 1 with palette 0 would be blue, green, red and brown; with burst 1 the same numbers
  // must come out as greys, with equal red, green and blue.
  s.setColors(1, 0);
  for (int n = 0; n < 4; ++n) {
    const Rgb c = s.colourOf(static_cast<std::uint8_t>(n));
    EXPECT_TRUE(c.r == c.g && c.g == c.b) << n;
  }
  // Brown shows brighter than blue, as on a monochrome monitor.
  EXPECT_GT(s.colourOf(3).r, s.colourOf(0).r);
  s.setScreenMode(2);
  s.setScreenMode(1);  // burst 1 still in force
  EXPECT_TRUE(s.colourBurstOff());
  // Colour on is another adapter mode: the switch blanks the screen.
  s.printText("X");
  s.setScreenMode(1, 0);
  EXPECT_FALSE(s.colourBurstOff());
  EXPECT_EQ(s.cellCharacter(1, 1), ' ');
  // The background set before the mode and burst changes is still in force.
  EXPECT_EQ(s.colourOf(0), adapterColour(1));
}

TEST_F(MediumScreen, IllegalModesChangeNothing) {
  screen.locateCursor(3, 3);
  // Each pair has a bad mode or a bad burst. With {2, 256} the mode is valid, so the burst must be
  // checked before the switch for medium mode to stay.
  const std::pair<int, int> bad[] = {{3, 0}, {-1, 0}, {255, 0}, {2, 256}, {1, -1}};
  for (const auto& [mode, burst] : bad) {
    expectIllegal([&] { screen.setScreenMode(mode, burst); });
    EXPECT_EQ(screen.mode(), ScreenMode::medium);
    EXPECT_EQ(cursorOf(screen), Cursor(3, 3));
  }
  // A rejected burst is not kept.
  screen.setScreenMode(2);
  screen.setScreenMode(1);
  EXPECT_FALSE(screen.colourBurstOff());
}

TEST(ScreenMode, EndOfProgramBringsBackTheStartTextMode) {
  Screen s;
  s.printText("kept");
  s.restoreStartMode();  // already in it: nothing is cleared
  EXPECT_EQ(row(s, 1).substr(0, 4), "kept");
  s.setScreenMode(2);
  s.printText("last picture");
  s.restoreStartMode();
  EXPECT_EQ(s.mode(), ScreenMode::text);
  EXPECT_EQ(s.columns(), 80);
  EXPECT_EQ(cursorOf(s), Cursor(1, 1));
  EXPECT_EQ(row(s, 1), std::string(80, ' '));
}

// --- colours ---------------------------------------------------------------------

TEST(ScreenColours, BackgroundAndPaletteGiveTheAdapterColours) {
  struct Case {
    int background, palette;
    int colours[4];  // adapter colours of colour numbers 0–3
  };
  // Palette parity picks the set: even gives 2, 4, 6 and odd gives 3, 5, 7, as 254 and 3 show. The
  // background shown is the low four bits, so 17 shows as 1 and 255 as 15. Backgrounds 8, 17 and
  // 255 also add 8 to the three palette colours, so 17 with palette 3 gives 3 + 8 = 11, then 13
  // and 15.
  const Case cases[] = {
      {1, 0, {1, 2, 4, 6}},     // blue; green, red, brown
      {2, 1, {2, 3, 5, 7}},     // green; cyan, magenta, light grey
      {8, 4, {8, 10, 12, 14}},  // dark grey; light green, light red, yellow
      {4, 1, {4, 3, 5, 7}},     // red; cyan, magenta, light grey
      // The intensified form follows the whole background number, not the colour shown.
      {17, 3, {1, 11, 13, 15}},
      {255, 254, {15, 10, 12, 14}},
  };
  for (const Case& c : cases) {
    Screen s;
    s.setScreenMode(1, 0);
    s.setColors(c.background, c.palette);
    for (int n = 0; n < 4; ++n) {
      EXPECT_EQ(s.colourOf(static_cast<std::uint8_t>(n)), adapterColour(c.colours[n]))
          << "setColors(" << c.background << ", " << c.palette << ") colour " << n;
    }
  }
}

TEST(ScreenColours, AdapterColoursAreTheStandardSixteen) {
  EXPECT_EQ(adapterColour(0), (Rgb{0x00, 0x00, 0x00}));
  EXPECT_EQ(adapterColour(6), (Rgb{0xAA, 0x55, 0x00}));  // brown, not dark yellow
  EXPECT_EQ(adapterColour(10), (Rgb{0x55, 0xFF, 0x55}));
  EXPECT_EQ(adapterColour(15), (Rgb{0xFF, 0xFF, 0xFF}));
}

TEST_F(MediumScreen, NewColoursShowAtOnceOnWhatIsDrawn) {
  screen.fillBox(0, 0, 9, 9, 2);
  const std::uint64_t before = screen.generation();
  screen.setColors(8, 1);
  EXPECT_GT(screen.generation(), before);
  // The box keeps colour number 2 and only its meaning changes: palette 1 gives 5, and background
  // 8 adds 8, making 13. Entry 10 is the first pixel right of the box, whose last column is 9.
  EXPECT_EQ(screen.rgbFrame()[0], adapterColour(13));  // light magenta
  EXPECT_EQ(screen.rgbFrame()[10], adapterColour(8));
  EXPECT_EQ(screen.drawingColour(), 2);
}

TEST(ScreenColours, ModeTwoIsBlackAndWhite) {
  Screen s;
  s.setScreenMode(2);
  EXPECT_EQ(s.colourOf(0), adapterColour(0));
  EXPECT_EQ(s.colourOf(1), adapterColour(15));
  expectIllegal([&] { s.setColors(1, 0); });
}

TEST_F(MediumScreen, ColoursOutsideAByteAreIllegal) {
  for (const auto& [b, p] : {std::pair{256, 0}, {-1, 0}, {0, 256}, {0, -1}}) {
    expectIllegal([&] { screen.setColors(b, p); });
  }
  EXPECT_EQ(screen.colourOf(0), adapterColour(1));
}

// --- the cursor and text items ---------------------------------------------------

TEST_F(MediumScreen, CursorLimits) {
  screen.locateCursor(25, 1);  // the key line is hidden
  EXPECT_EQ(cursorOf(screen), Cursor(25, 1));
  screen.locateCursor(1, 40);
  for (const auto& [r, c] : {Cursor{26, 1}, {0, 1}, {1, 41}, {1, 0}}) {
    expectIllegal([&] { screen.locateCursor(r, c); });
    EXPECT_EQ(cursorOf(screen), Cursor(1, 40));
  }
  // The column limit follows the mode: 41 was refused at 40 columns, and here 80 is the last one
  // allowed.
  screen.setScreenMode(2);
  screen.locateCursor(1, 80);
  expectIllegal([&] { screen.locateCursor(1, 81); });
}

TEST_F(MediumScreen, ALongTextStartsOnTheNextRowAndRunsOn) {
  std::string text;
  for (int i = 0; i < 79; ++i) text += static_cast<char>('A' + i % 26);
  screen.locateCursor(1, 5);
  // From column 5 there are 36 columns left for 79 characters, so the text moves to row 2. It
  // fills that row with 40 and puts 39 on row 3, which leaves the cursor at column 40.
  screen.printText(text);
  EXPECT_EQ(row(screen, 1), std::string(40, ' '));
  EXPECT_EQ(row(screen, 2), text.substr(0, 40));
  EXPECT_EQ(row(screen, 3), text.substr(40) + " ");
  EXPECT_EQ(cursorOf(screen), Cursor(3, 40));
  screen.endLine();
  EXPECT_EQ(cursorOf(screen), Cursor(4, 1));
}

TEST_F(MediumScreen, LineFitRule) {
  struct Case {
    const char* what;
    int column;
    std::function<void(Screen&)> item;
    Cursor after;
  };
  // Columns left are 41 minus the column. At 30 that is 11, so the 11 characters fit and the
  // filled row moves the cursor to row 11; at 31 it is 10, so the text starts on row 11 and leaves
  // the cursor at column 12. From column 1 a new row would not help, so 45 characters run on, 40
  // and then 5.
  const Case cases[] = {
      {"text that fits", 30, [](Screen& s) { s.printText("0123456789A"); }, {11, 1}},
      {"text one too long", 31, [](Screen& s) { s.printText("0123456789A"); }, {11, 12}},
      {"text too long at column 1 stays", 1, [](Screen& s) { s.printText(std::string(45, 'x')); }, {11, 6}},
      {"empty text at the last column", 40, [](Screen& s) { s.printText(""); }, {10, 40}},
      {"number 72 needs its blank too", 38, [](Screen& s) { s.printNumber(72); }, {11, 5}},
      {"number 5 fits in 3 columns", 38, [](Screen& s) { s.printNumber(5); }, {11, 1}},
  };
  for (const Case& c : cases) {
    screen.clearScreen();
    screen.locateCursor(10, c.column);
    c.item(screen);
    EXPECT_EQ(cursorOf(screen), c.after) << c.what;
  }
  // Where the two numbers went.
  screen.clearScreen();
  screen.locateCursor(10, 38);
  screen.printNumber(72);
  EXPECT_EQ(row(screen, 11).substr(0, 4), " 72 ");
  screen.locateCursor(10, 38);
  screen.printNumber(5);
  EXPECT_EQ(row(screen, 10).substr(37), " 5 ");
}

TEST_F(MediumScreen, ATextEndingAtTheLastColumnThenEndLineLeavesAnEmptyRow) {
  screen.printText(std::string(40, '='));
  EXPECT_EQ(cursorOf(screen), Cursor(2, 1));
  // The cursor has already moved to row 2, so this line end leaves that row empty and the next
  // text falls on row 3.
  screen.endLine();
  screen.printText("next");
  EXPECT_EQ(row(screen, 2), std::string(40, ' '));
  EXPECT_EQ(row(screen, 3).substr(0, 4), "next");
}

TEST_F(MediumScreen, NothingIsClearedBeforeAnItem) {
  screen.locateCursor(5, 1);
  screen.printNumber(100);
  screen.locateCursor(5, 1);
  screen.printNumber(5);
  // The first number covers five cells: blank, 1, 0, 0, blank. The second writes only three:
  // blank, 5, blank, so the last 0 stays visible.
  EXPECT_EQ(row(screen, 5).substr(0, 5), " 5 0 ");
}

TEST_F(MediumScreen, TextOverABoxShowsColourZeroAroundTheLetters) {
  screen.fillBox(0, 0, 319, 15, 2);
  screen.printText("I");
  EXPECT_EQ(screen.cellCharacter(1, 1), 'I');
  // The cell's corner lies outside the letter's strokes, yet the box colour is gone there, because
  // a glyph paints its whole cell.
  EXPECT_EQ(screen.pixel(0, 0), 0);
  EXPECT_EQ(screen.pixel(8, 0), 2);  // the next cell is untouched
}

TEST_F(MediumScreen, NewLinesFromRows24And25ScrollRowsOneTo24) {
  // The cursor ends on row 24 from either row, and row 25 keeps its text because it takes no part
  // in the scroll.
  for (const int from : {24, 25}) {
    screen.clearScreen();
    screen.printText("first");
    screen.locateCursor(2, 1);
    screen.printText("second");
    screen.locateCursor(23, 1);
    screen.printText("above");
    screen.locateCursor(25, 1);
    screen.printText("bottom");
    screen.locateCursor(from, 10);
    screen.endLine();
    EXPECT_EQ(cursorOf(screen), Cursor(24, 1)) << from;
    EXPECT_EQ(row(screen, 1).substr(0, 6), "second") << from;
    EXPECT_EQ(row(screen, 22).substr(0, 5), "above") << from;
    EXPECT_EQ(row(screen, 24), std::string(40, ' ')) << from;
    EXPECT_EQ(row(screen, 25).substr(0, 6), "bottom") << from;
  }
  // From row 23 a new line only moves down.
  screen.locateCursor(23, 1);
  screen.endLine();
  EXPECT_EQ(cursorOf(screen), Cursor(24, 1));
  EXPECT_EQ(row(screen, 1).substr(0, 6), "second");
}

TEST_F(MediumScreen, TextRunningOffRow25ContinuesOnRow24) {
  screen.locateCursor(24, 1);
  screen.printText("old 24");
  screen.locateCursor(25, 39);
  screen.printText("ab");
  // The b filled column 40 of row 25, which ended the line at once: rows 1 to 24 scrolled and the
  // cursor went to row 24. This text therefore starts there without a line end of its own.
  screen.printText("cd");
  EXPECT_EQ(row(screen, 25).substr(38), "ab");
  EXPECT_EQ(row(screen, 23).substr(0, 6), "old 24");
  EXPECT_EQ(row(screen, 24).substr(0, 3), "cd ");
  EXPECT_EQ(cursorOf(screen), Cursor(24, 3));
}

TEST_F(MediumScreen, CarriageReturnAndLineFeedMakeNewLines) {
  screen.locateCursor(3, 5);
  screen.writeCharacter(13);
  EXPECT_EQ(cursorOf(screen), Cursor(4, 1));
  screen.printText("a\nb");
  EXPECT_EQ(row(screen, 4).substr(0, 2), "a ");
  EXPECT_EQ(row(screen, 5).substr(0, 2), "b ");
}

TEST_F(MediumScreen, ClearScreenBlanksEverythingAndHomesTheCursor) {
  screen.fillBox(0, 0, 319, 199, 1);
  screen.locateCursor(25, 40);
  screen.clearScreen();
  EXPECT_EQ(cursorOf(screen), Cursor(1, 1));
  EXPECT_EQ(screen.pixel(0, 0), 0);
  EXPECT_EQ(screen.pixel(319, 199), 0);
}

// --- boxes -----------------------------------------------------------------------

TEST_F(MediumScreen, BoxCornersAreInclusiveInAnyOrderAndClampedIntoTheFrame) {
  screen.fillBox(10, 20, 5, 15, 1);
  EXPECT_EQ(screen.pixel(5, 15), 1);
  EXPECT_EQ(screen.pixel(10, 20), 1);
  // These four points lie one pixel outside a corner, each on a different side. Cursor serves here
  // only as a pair of numbers, x first.
  for (const auto& [x, y] : {Cursor{4, 15}, {11, 20}, {5, 14}, {10, 21}}) EXPECT_EQ(screen.pixel(x, y), 0);

  // Wholly right of the frame: a line along its right edge.
  screen.fillBox(400, 10, 500, 20, 2);
  for (int y = 10; y <= 20; ++y) EXPECT_EQ(screen.pixel(319, y), 2) << y;
  EXPECT_EQ(screen.pixel(318, 15), 0);
  EXPECT_EQ(screen.pixel(319, 9), 0);
  EXPECT_EQ(screen.pixel(319, 21), 0);

  // Both x values clamp to 0 and both y values to 199, which leaves a box of one pixel in the
  // bottom left corner.
  screen.fillBox(-50, 300, -5, 250, 3);
  EXPECT_EQ(screen.pixel(0, 199), 3);
  EXPECT_EQ(screen.pixel(1, 199), 0);
  EXPECT_EQ(screen.pixel(0, 198), 0);
}

TEST(ScreenBox, ColourMemory) {
  struct Case {
    const char* what;
    std::vector<int> colours;  // one box each
    int shown;                 // by the last box
  };
  // The low byte of the number is used and remembered when it is 0 to 3; otherwise the remembered
  // colour is drawn, 3 at the start. So 258 gives 2, while -2 gives 254 and falls back to 1. The
  // value -1 is a case of its own: its low byte 255 would fall back too, yet it gives 3.
  const Case cases[] = {
      {"first box with no valid colour", {6}, 3},
      {"6 after 1", {1, 6}, 1},
      {"8 after 1", {1, 8}, 1},
      {"-1 is colour 3", {1, -1}, 3},
      {"low byte of 256 is 0", {1, 256}, 0},
      {"low byte of 258 is 2", {1, 258}, 2},
      {"low byte of -2 is 254", {1, -2}, 1},
      {"0 is a valid colour", {2, 0, 5}, 0},
  };
  for (const Case& c : cases) {
    Screen s;
    s.setScreenMode(1, 0);
    for (const int colour : c.colours) s.fillBox(0, 0, 7, 7, colour);
    EXPECT_EQ(s.pixel(3, 3), c.shown) << c.what;
    EXPECT_EQ(s.drawingColour(), c.shown) << c.what;
  }
}

TEST_F(MediumScreen, DrawingColourIsKeptAcrossModeChanges) {
  screen.fillBox(0, 0, 0, 0, 1);
  screen.setScreenMode(2);
  screen.setScreenMode(1, 0);
  // 9 is not a valid colour, so the box shows the remembered one, 1, which outlived both mode
  // changes.
  screen.fillBox(0, 0, 7, 7, 9);
  EXPECT_EQ(screen.pixel(4, 4), 1);
}

TEST_F(MediumScreen, BoxesLeaveTheCursorWhereItWas) {
  screen.locateCursor(7, 9);
  screen.fillBox(0, 0, 319, 199, 2);
  EXPECT_EQ(cursorOf(screen), Cursor(7, 9));
}

TEST(ScreenBox, ModeTwoFillsWithOneBitAndTextModeHasNoBoxes) {
  Screen s;
  expectIllegal([&] { s.fillBox(0, 0, 10, 10, 1); });
  // The refused box asked for colour 1, but the drawing colour stays at its start value.
  EXPECT_EQ(s.drawingColour(), 3);
  s.setScreenMode(2);
  s.fillBox(600, 0, 700, 0, 1);
  EXPECT_EQ(s.pixel(639, 0), 1);
  EXPECT_EQ(s.pixel(599, 0), 0);
  EXPECT_EQ(s.rgbFrame()[639], adapterColour(15));
}

// --- what hosts read -------------------------------------------------------------

TEST_F(MediumScreen, GenerationMovesOnlyWhenThePictureChanges) {
  // The changes run in this order on one screen. The scroll follows the clear, so even scrolling
  // blank rows counts as a change, and the last entry leaves the screen in mode 2.
  const std::pair<const char*, std::function<void(Screen&)>> changes[] = {
      {"text", [](Screen& s) { s.printText("x"); }},
      {"box", [](Screen& s) { s.fillBox(0, 0, 1, 1, 2); }},
      {"clear", [](Screen& s) { s.clearScreen(); }},
      {"scroll",
       [](Screen& s) {
         s.locateCursor(24, 1);
         s.endLine();
       }},
      {"mode", [](Screen& s) { s.setScreenMode(2); }},
  };
  for (const auto& [what, change] : changes) {
    const std::uint64_t before = screen.generation();
    change(screen);
    EXPECT_GT(screen.generation(), before) << what;
  }
  const std::uint64_t before = screen.generation();
  // None of these alters a pixel: the mode is already 2, and a line end on row 3 only moves the
  // cursor.
  screen.setScreenMode(2);
  screen.locateCursor(3, 3);
  screen.endLine();
  EXPECT_EQ(screen.generation(), before);
}

// Programs redraw every reading and lamp at every pass: what is already there changes
// nothing, so that a host presents only a changed picture.
TEST_F(MediumScreen, DrawingWhatIsThereAgainIsNoChange) {
  // The items must not overlap: if one covered part of another, a second pass would paint it over
  // and back, and the picture would change. The text is on pixel rows 40 to 47, and the boxes end
  // at row 20.
  const auto drawAll = [](Screen& s) {
    s.locateCursor(6, 5);
    s.printText("INSIDE");
    s.printNumber(Reading(72));
    s.fillBox(10, 10, 40, 20, 2);
    s.fillBox(100, 0, 90, 5, 1);
  };
  drawAll(screen);
  const std::uint64_t before = screen.generation();
  drawAll(screen);
  screen.setColors(1, 0);  // the colours MediumScreen set
  EXPECT_EQ(screen.generation(), before);
}

// A cell remembered as showing a glyph must be redrawn once anything else covered it.
TEST_F(MediumScreen, AGlyphComesBackAfterABoxAScrollOrAClearCoveredIt) {
  const std::pair<const char*, std::function<void(Screen&)>> covers[] = {
      {"box", [](Screen& s) { s.fillBox(0, 0, 3, 3, 1); }},
      {"clear", [](Screen& s) { s.clearScreen(); }},
      {"scroll",
       [](Screen& s) {
         s.locateCursor(24, 1);
         s.endLine();
       }},
      {"mode",
       [](Screen& s) {
         s.setScreenMode(2);
         s.setScreenMode(1);
       }},
  };
  for (const auto& [what, cover] : covers) {
    screen.locateCursor(1, 1);
    screen.printText("A");
    cover(screen);
    screen.locateCursor(1, 1);
    screen.printText("A");
    EXPECT_EQ(screen.cellCharacter(1, 1), 'A') << what;
  }
  // A scroll moves what the cells show with them.
  screen.clearScreen();
  screen.locateCursor(2, 1);
  screen.printText("B");
  screen.locateCursor(24, 1);
  screen.endLine();
  EXPECT_EQ(screen.cellCharacter(1, 1), 'B');
  // The B is now on row 1 and row 2 is blank. A record that had not moved with the scroll would
  // still show B here, and the print would be skipped as already done.
  screen.locateCursor(2, 1);
  screen.printText("B");
  EXPECT_EQ(screen.cellCharacter(2, 1), 'B');
}

}  // namespace
}  // namespace homeport
