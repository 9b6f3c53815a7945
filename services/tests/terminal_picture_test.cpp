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
  EXPECT_EQ(narrow[4], blue);  // green and colour 0 tie in both halves
  EXPECT_EQ(narrow[5], (TerminalCell{kUpperHalfBlock, colour(0), colour(2)}));
}

}  // namespace
}  // namespace homeport
