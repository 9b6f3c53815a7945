// The suite's icon: the house of the adapter's code page (character 127), light cyan
// on blue. The window shows it, and at build time the desktop's menus get it drawn
// from the same pixels as a PNG and an SVG, so that no picture is kept in the
// repository.
#pragma once

#include <vector>

#include "screen.h"

namespace homeport {

// The house glyph's pixels on a side; the icon is a whole multiple of it, so that
// every glyph pixel stays a square of the same size.
constexpr int kIconGlyphSide = 8;

// The icon `scale` glyph pixels to one, kIconGlyphSide * scale on a side, row by row
// from the top.
std::vector<Rgb> houseIcon(int scale);

}  // namespace homeport
