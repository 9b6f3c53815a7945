#include "terminal_picture.h"

#include <array>

namespace homeport {

namespace {

constexpr int kCell = 8;

using Counts = std::array<int, 16>;

Counts countColours(const Screen& screen, int x0, int y0, int w, int h) {
  Counts count{};
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) ++count[screen.pixel(x, y) & 15U];
  }
  return count;
}

// The colour number a half block of a cell shows: the one that fills most of it; on
// a tie colour 0 wins, so that the narrow gaps between boxes still part them. But on
// a box (most of it not colour 0), another colour that covers more than a quarter of
// it shows instead: that is a lamp, which is smaller than a cell and must keep its
// colour when one terminal column shows a whole cell.
std::uint8_t blockColour(const Counts& count) {
  std::uint8_t best = 0;
  for (std::uint8_t n = 1; n < 16; ++n) {
    if (count[n] > count[best]) best = n;
  }
  if (best == 0) return best;
  int total = 0;
  for (const int c : count) total += c;
  std::uint8_t patch = best;
  for (std::uint8_t n = 1; n < 16; ++n) {
    if (n != best && count[n] < count[best] && 4 * count[n] > total && (patch == best || count[n] > count[patch])) {
      patch = n;
    }
  }
  return patch;
}

// Drawn pixel by pixel, a region of a few pixels shows its most common colour other
// than 0 when that covers at least half of it: a letter's two-pixel strokes survive
// the halving, and its one-pixel gaps keep the letters apart.
std::uint8_t pixelColour(const Counts& count) {
  int total = count[0];
  std::uint8_t ink = 0;
  int inkCount = 0;
  for (std::uint8_t n = 1; n < 16; ++n) {
    total += count[n];
    if (count[n] > inkCount) {
      ink = n;
      inkCount = count[n];
    }
  }
  return 2 * inkCount >= total ? ink : 0;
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

TerminalCell halfBlocks(Rgb top, Rgb bottom) {
  if (top == bottom) return {" ", bottom, bottom};
  return {kUpperHalfBlock, top, bottom};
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
      const int x = x0 + k * part;
      cells.push_back(
          halfBlocks(screen.colourOf(blockColour(countColours(screen, x, y0, part, kCell / 2))),
                     screen.colourOf(blockColour(countColours(screen, x, y0 + kCell / 2, part, kCell / 2)))));
    }
  }
  return cells;
}

std::vector<TerminalCell> pixelRow(const Screen& screen, int row, int scale) {
  std::vector<TerminalCell> cells;
  const int y0 = (row - 1) * 2 * scale;
  cells.reserve(static_cast<std::size_t>(screen.width() / scale));
  for (int x = 0; x + scale <= screen.width(); x += scale) {
    cells.push_back(halfBlocks(screen.colourOf(pixelColour(countColours(screen, x, y0, scale, scale))),
                               screen.colourOf(pixelColour(countColours(screen, x, y0 + scale, scale, scale)))));
  }
  return cells;
}

}  // namespace homeport
