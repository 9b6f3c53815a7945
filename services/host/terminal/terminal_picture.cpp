#include "terminal_picture.h"

#include <array>

namespace homeport {

namespace {

constexpr int kCell = 8;

// The colour number that fills most of a region; on a tie colour 0 wins, so that the
// narrow gaps between boxes still part them.
std::uint8_t dominant(const Screen& screen, int x0, int y0, int w, int h) {
  std::array<int, 16> count{};
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) ++count[screen.pixel(x, y) & 15U];
  }
  std::uint8_t best = 0;
  for (std::uint8_t n = 1; n < 16; ++n) {
    if (count[n] > count[best]) best = n;
  }
  return best;
}

// The colour of the letters of a text cell: its one colour besides colour 0.
std::uint8_t inkOf(const Screen& screen, int x0, int y0) {
  for (int y = y0; y < y0 + kCell; ++y) {
    for (int x = x0; x < x0 + kCell; ++x) {
      if (const std::uint8_t p = screen.pixel(x, y); p != 0) return p;
    }
  }
  return 0;
}

}  // namespace

std::vector<TerminalCell> terminalRow(const Screen& screen, int row, int columnsPerCell) {
  std::vector<TerminalCell> cells;
  cells.reserve(static_cast<std::size_t>(screen.columns() * columnsPerCell));
  const Rgb background = screen.colourOf(0);
  const int y0 = (row - 1) * kCell;
  const int part = kCell / columnsPerCell;
  for (int column = 1; column <= screen.columns(); ++column) {
    const int x0 = (column - 1) * kCell;
    const char shown = screen.cellCharacter(row, column);
    if (shown != '#') {
      const Rgb ink = screen.colourOf(inkOf(screen, x0, y0));
      cells.push_back({std::string(1, shown), shown == ' ' ? background : ink, background});
      for (int k = 1; k < columnsPerCell; ++k) cells.push_back({" ", background, background});
      continue;
    }
    for (int k = 0; k < columnsPerCell; ++k) {
      const Rgb top = screen.colourOf(dominant(screen, x0 + k * part, y0, part, kCell / 2));
      const Rgb bottom = screen.colourOf(dominant(screen, x0 + k * part, y0 + kCell / 2, part, kCell / 2));
      if (top == bottom) {
        cells.push_back({" ", bottom, bottom});
      } else {
        cells.push_back({kUpperHalfBlock, top, bottom});
      }
    }
  }
  return cells;
}

}  // namespace homeport
