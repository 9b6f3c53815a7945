/*
 * Enlarges one 8 by 8 glyph into a square picture of two colours, one palette colour per pixel.
 */
#include "icon.h"

#include <cstddef>
#include <cstdint>

#include "font.h"

namespace homeport {

namespace {

constexpr int kHouseCode = 0x7F;
constexpr int kInk = 11;   // light cyan
constexpr int kPaper = 1;  // blue

}  // namespace

std::vector<Rgb> houseIcon(int scale) {
  const int side = kIconGlyphSide * scale;
  const std::uint8_t* rows = &glyphs8x8()[static_cast<std::size_t>(kHouseCode * kIconGlyphSide)];
  std::vector<Rgb> pixels;
  pixels.reserve(static_cast<std::size_t>(side * side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // The leftmost pixel is the row's top bit: at scale 4, x = 9 gives 9 / 4 = 2 and tests 0x20.
      const bool on = (rows[y / scale] & (0x80U >> (x / scale))) != 0;
      pixels.push_back(adapterColour(on ? kInk : kPaper));
    }
  }
  return pixels;
}

}  // namespace homeport
