// drawicon PNG SVG — writes the suite's icon, the house the window shows, for the
// desktop's menus: a 48 × 48 PNG and an SVG of the same pixels that scales to any
// size. Exit status 0, or 1 with the reason when a file cannot be written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "files/screen_dumps.h"
#include "icon.h"

namespace {

constexpr int kPngScale = 6;  // 48 × 48, the size the menus ask for first
constexpr int kPngSide = homeport::kIconGlyphSide * kPngScale;

std::string hex(const homeport::Rgb& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// One rectangle for each run of a colour along a row; crisp edges keep the glyph's
// pixels square at every size. Its own size is the PNG's.
std::string svgOf(const std::vector<homeport::Rgb>& pixels, int side) {
  const std::string sideText = std::to_string(side);
  const std::string pngSide = std::to_string(kPngSide);
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    pngSide + "\" height=\"" + pngSide + "\" viewBox=\"0 0 " + sideText + " " + sideText +
                    "\" shape-rendering=\"crispEdges\">\n";
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side;) {
      const homeport::Rgb colour = pixels[static_cast<std::size_t>(y * side + x)];
      int end = x + 1;
      while (end < side && pixels[static_cast<std::size_t>(y * side + end)] == colour) ++end;
      svg += "  <rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
             std::to_string(end - x) + "\" height=\"1\" fill=\"" + hex(colour) + "\"/>\n";
      x = end;
    }
  }
  return svg + "</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: drawicon PNG SVG\n";
    return 2;
  }
  try {
    homeport::writePicture(homeport::Picture{kPngSide, kPngSide, homeport::houseIcon(kPngScale)}, argv[1]);
  } catch (const homeport::DumpError& e) {
    std::cerr << "drawicon: " << e.what() << "\n";
    return 1;
  }
  std::ofstream svg(argv[2], std::ios::binary);
  svg << svgOf(homeport::houseIcon(1), homeport::kIconGlyphSide);
  svg.close();
  if (!svg) {
    std::cerr << "drawicon: svg " << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
