// The adapter's glyphs as the screen draws them and reads them back.
#include "font.h"

#include <gtest/gtest.h>

#include <string>

#include "screen_fixture.h"

namespace homeport {
namespace {

using testing::MediumScreen;
using testing::row;

TEST_F(MediumScreen, GlyphsAreDrawnTopRowFirstWithTheLeftmostPixelInTheHighBit) {
  screen.locateCursor(3, 5);
  screen.printText("R");
  const auto& glyphs = glyphs8x8();
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      const bool set = (glyphs[static_cast<std::size_t>('R' * 8 + dy)] & (0x80 >> dx)) != 0;
      EXPECT_EQ(screen.pixel(32 + dx, 16 + dy), set ? 3 : 0) << dx << "," << dy;
    }
  }
}

TEST_F(MediumScreen, EveryPrintableCharacterReadsBackAsItself) {
  std::string all;
  for (int c = 33; c <= 126; ++c) all += static_cast<char>(c);
  screen.printText(all);
  EXPECT_EQ(row(screen, 1) + row(screen, 2) + row(screen, 3).substr(0, 14), all);
}

TEST_F(MediumScreen, CellsThatShowNoCharacterReadAsHash) {
  screen.fillBox(0, 0, 3, 3, 2);   // part of cell 1,1 in a colour that is not the text colour
  screen.fillBox(8, 0, 15, 7, 3);  // cell 1,2 wholly in the text colour: no glyph is a full block
  screen.locateCursor(1, 3);
  screen.writeCharacter(1);  // a control code shows its glyph, which no printable character has
  EXPECT_EQ(row(screen, 1).substr(0, 4), "### ");
}

}  // namespace
}  // namespace homeport
