#include "terminal/terminal_picture.h"

#include <gtest/gtest.h>

namespace homeport {
namespace {

// Row 1 of a mode-1 screen: "HI" in cells 1–2, then boxes in cells 4–6.
class TerminalPicture : public ::testing::Test {
 protected:
  TerminalPicture() {
    screen.setScreenMode(1, 0);
    screen.setColors(1, 0);  // blue; green, red, brown
    screen.locateCursor(1, 1);
    screen.printText("HI");
    screen.fillBox(24, 0, 31, 3, 2);  // cell 4: top half red
    screen.fillBox(32, 0, 35, 7, 1);  // cell 5: left half green
    // Cell 6: a red box with a gap of two rows of colour 0 at its top, as between
    // two boxes of the panel.
    screen.fillBox(40, 2, 47, 7, 2);
  }
  Rgb colour(int n) const { return screen.colourOf(static_cast<std::uint8_t>(n)); }
  Screen screen;
};

TEST_F(TerminalPicture, TextCellsShowTheirCharacterInTheLettersColour) {
  for (const int perCell : {1, 2}) {
    const std::vector<TerminalCell> row = terminalRow(screen, 1, perCell);
    ASSERT_EQ(row.size(), static_cast<std::size_t>(40 * perCell));
    const TerminalCell h{"H", colour(3), colour(0)};
    EXPECT_EQ(row[0], h);
    EXPECT_EQ(row[static_cast<std::size_t>(perCell)].text, "I");
    // A blank cell is colour 0 throughout.
    const TerminalCell blank{" ", colour(0), colour(0)};
    EXPECT_EQ(row[static_cast<std::size_t>(2 * perCell)], blank);
    if (perCell == 2) {
      EXPECT_EQ(row[1], blank);
    }
  }
}

TEST_F(TerminalPicture, BoxCellsShowHalfBlocksInTheirColours) {
  const TerminalCell redOverBlue{kUpperHalfBlock, colour(2), colour(0)};
  const TerminalCell green{" ", colour(1), colour(1)};
  const TerminalCell blue{" ", colour(0), colour(0)};

  const std::vector<TerminalCell> wide = terminalRow(screen, 1, 2);
  EXPECT_EQ(wide[6], redOverBlue);
  EXPECT_EQ(wide[7], redOverBlue);
  // Two terminal columns part the cell into its left and right halves.
  EXPECT_EQ(wide[8], green);
  EXPECT_EQ(wide[9], blue);
  // Half of the top half is the gap: on a tie colour 0 wins, so the gap shows.
  EXPECT_EQ(wide[10], (TerminalCell{kUpperHalfBlock, colour(0), colour(2)}));
  EXPECT_EQ(wide[11], (TerminalCell{kUpperHalfBlock, colour(0), colour(2)}));

  const std::vector<TerminalCell> narrow = terminalRow(screen, 1, 1);
  EXPECT_EQ(narrow[3], redOverBlue);
  // Green covers half of each half, and colour 0 the rest: the green shows, as a lamp
  // smaller than the cell would.
  EXPECT_EQ(narrow[4], green);
  EXPECT_EQ(narrow[5], (TerminalCell{kUpperHalfBlock, colour(0), colour(2)}));
}

}  // namespace
}  // namespace homeport

namespace homeport {
namespace {

// A panel as homepanel draws one: red on blue, a 5 × 5 lamp on it that straddles two
// cells, and the panel's right edge three pixels short of a cell's end.
class NarrowPanel : public ::testing::Test {
 protected:
  NarrowPanel() {
    screen.setScreenMode(1, 0);
    screen.setColors(1, 0);
    screen.fillBox(1, 1, 180, 25, 2);
    screen.fillBox(63, 9, 67, 13, 1);  // the attic fan's lamp: cells 8 and 9 of row 2
  }
  Rgb colour(int n) const { return screen.colourOf(static_cast<std::uint8_t>(n)); }
  Screen screen;
};

TEST_F(NarrowPanel, ALampKeepsItsColourAtOneColumnToACellAndOnlyWhereMostOfItIs) {
  const std::vector<TerminalCell> narrow = terminalRow(screen, 2, 1);
  // Cell 9 holds 4 of the lamp's 5 columns: green in its top half (12 of 32 pixels).
  EXPECT_EQ(narrow[8].fg, colour(1));
  EXPECT_EQ(narrow[8].text, kUpperHalfBlock);
  // Cell 8 holds one column of it: a red panel cell.
  EXPECT_EQ(narrow[7], (TerminalCell{" ", colour(2), colour(2)}));
  // The panel's last cell is 5 pixels red, 3 blue: red, as before; colour 0 never
  // wins as a patch.
  EXPECT_EQ(narrow[22], (TerminalCell{" ", colour(2), colour(2)}));
  // Two columns to a cell: the lamp where it was, nothing spilt into its neighbour.
  const std::vector<TerminalCell> wide = terminalRow(screen, 2, 2);
  EXPECT_EQ(wide[16].fg, colour(1));
  EXPECT_EQ(wide[16].bg, colour(1));
  EXPECT_EQ(wide[15], (TerminalCell{" ", colour(2), colour(2)}));
}

TEST_F(NarrowPanel, PixelByPixelEachHalfBlockIsAPixelOrTwoByTwoWithTheInkKept) {
  screen.locateCursor(25, 1);
  screen.printText("I");
  const std::vector<TerminalCell> fine = pixelRow(screen, 5, 1);  // pixel rows 8 and 9
  ASSERT_EQ(fine.size(), 320U);
  EXPECT_EQ(fine[0], (TerminalCell{" ", colour(0), colour(0)}));
  EXPECT_EQ(fine[1], (TerminalCell{" ", colour(2), colour(2)}));
  EXPECT_EQ(fine[63], (TerminalCell{kUpperHalfBlock, colour(2), colour(1)}));
  EXPECT_EQ(pixelRow(screen, 3, 2).size(), 160U);
  // A letter's strokes, one pixel wide, survive the halving: each of the two terminal
  // rows of the "I" in text row 25 (pixel rows 192–199) shows some of its ink.
  for (int row = 49; row <= 50; ++row) {
    const std::vector<TerminalCell> cells = pixelRow(screen, row, 2);
    int ink = 0;
    for (int k = 0; k < 4; ++k) {
      const TerminalCell& c = cells[static_cast<std::size_t>(k)];
      ink += (c.fg == colour(3) && c.text != " ") || c.bg == colour(3) ? 1 : 0;
    }
    EXPECT_GT(ink, 0) << "terminal row " << row;
  }
}

}  // namespace
}  // namespace homeport
