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
// a tie colour 0 wins, so that the narrow gaps between boxes still part them. But a
// colour other than the one that fills most of the whole cell (and never colour 0)
// that covers more than a quarter of the half shows instead, whatever fills most of
// the half: that is a lamp, which is smaller than a cell and must keep its colour when
// one terminal column shows a whole cell, on a box or on the bare background alike.
std::uint8_t mostOf(const Counts& count) {
  std::uint8_t best = 0;
  for (std::uint8_t n = 1; n < 16; ++n) {
    if (count[n] > count[best]) best = n;
  }
  return best;
}

std::uint8_t blockColour(const Counts& half, const Counts& cell) {
  const std::uint8_t surround = mostOf(cell);
  int total = 0;
  for (const int c : half) total += c;
  std::uint8_t patch = 0;
  for (std::uint8_t n = 1; n < 16; ++n) {
    if (n != surround && 4 * half[n] > total && (patch == 0 || half[n] > half[patch])) patch = n;
  }
  return patch != 0 ? patch : mostOf(half);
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

// The screen's cell under each pixel column and row: which of them are text cells.
struct TextMask {
  explicit TextMask(const Screen& screen) : columns(screen.columns()) {
    text.resize(static_cast<std::size_t>(Screen::kRows * columns));
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        text[static_cast<std::size_t>((row - 1) * columns + column - 1)] = screen.cellCharacter(row, column) != '#';
      }
    }
  }
  bool isText(int x, int y) const { return text[static_cast<std::size_t>((y / kCell) * columns + x / kCell)]; }
  int columns;
  std::vector<bool> text;
};

// As countColours, the pixels of text cells taken as colour 0: a box's edge next to a
// label does not take the letters' colour.
Counts countBoxColours(const Screen& screen, const TextMask& mask, int x0, int x1, int y0, int y1) {
  Counts count{};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) ++count[mask.isText(x, y) ? 0 : screen.pixel(x, y) & 15U];
  }
  return count;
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
    const Counts cell = countColours(screen, x0, y0, kCell, kCell);
    for (int k = 0; k < columnsPerCell; ++k) {
      const int x = x0 + k * part;
      cells.push_back(
          halfBlocks(screen.colourOf(blockColour(countColours(screen, x, y0, part, kCell / 2), cell)),
                     screen.colourOf(blockColour(countColours(screen, x, y0 + kCell / 2, part, kCell / 2), cell))));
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

std::vector<std::vector<TerminalCell>> scaledPicture(const Screen& screen, int columns, int rows) {
  const int width = screen.width();
  const int height = screen.height();
  const TextMask mask(screen);
  const Rgb background = screen.colourOf(0);
  // Pixel column x0 of terminal column c is c × width / columns; a terminal column
  // belongs to the screen cell under its middle.
  std::vector<int> left(static_cast<std::size_t>(columns + 1));
  std::vector<int> cellOf(static_cast<std::size_t>(columns));
  for (int c = 0; c <= columns; ++c) left[static_cast<std::size_t>(c)] = c * width / columns;
  for (int c = 0; c < columns; ++c) cellOf[static_cast<std::size_t>(c)] = (2 * c + 1) * width / (2 * columns) / kCell;
  auto halfTop = [&](int half) { return half * height / (2 * rows); };

  std::vector<std::vector<TerminalCell>> picture(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<TerminalCell>& cells = picture[static_cast<std::size_t>(r)];
    cells.reserve(static_cast<std::size_t>(columns));
    const int textRow = ((2 * r + 1) * height / (2 * rows)) / kCell;
    for (int c = 0; c < columns; ++c) {
      const int cell = cellOf[static_cast<std::size_t>(c)];
      if (mask.isText(cell * kCell, textRow * kCell)) {
        cells.push_back({" ", background, background});
        continue;
      }
      const int x0 = left[static_cast<std::size_t>(c)];
      const int x1 = left[static_cast<std::size_t>(c + 1)];
      const Counts whole = countColours(screen, cell * kCell, textRow * kCell, kCell, kCell);
      const Counts top = countBoxColours(screen, mask, x0, x1, halfTop(2 * r), halfTop(2 * r + 1));
      const Counts bottom = countBoxColours(screen, mask, x0, x1, halfTop(2 * r + 1), halfTop(2 * r + 2));
      cells.push_back(
          halfBlocks(screen.colourOf(blockColour(top, whole)), screen.colourOf(blockColour(bottom, whole))));
    }
  }

  // The letters of each text row on the terminal row under the row's middle: each
  // phrase (words a single blank apart) written close, in the middle of the columns
  // its cells cover.
  for (int row = 1; row <= Screen::kRows; ++row) {
    const int r = ((row - 1) * kCell + kCell / 2) * rows / height;
    std::vector<TerminalCell>& cells = picture[static_cast<std::size_t>(r)];
    const int y0 = (row - 1) * kCell;
    for (int column = 1; column <= screen.columns();) {
      const char shown = screen.cellCharacter(row, column);
      if (shown == '#' || shown == ' ') {
        ++column;
        continue;
      }
      int last = column;
      while (last < screen.columns()) {
        const char next = screen.cellCharacter(row, last + 1);
        const char after = last + 2 <= screen.columns() ? screen.cellCharacter(row, last + 2) : ' ';
        if (next == '#' || (next == ' ' && (after == ' ' || after == '#'))) break;
        ++last;
      }
      int first = 0;
      while (cellOf[static_cast<std::size_t>(first)] < column - 1) ++first;
      int end = first;
      while (end < columns && cellOf[static_cast<std::size_t>(end)] <= last - 1) ++end;
      const int length = last - column + 1;
      const int start = first + (end - first - length) / 2;
      for (int k = 0; k < length; ++k) {
        const int x0 = (column - 1 + k) * kCell;
        const char letter = screen.cellCharacter(row, column + k);
        const Rgb ink = screen.colourOf(inkOf(screen, x0, y0));
        cells[static_cast<std::size_t>(start + k)] = {std::string(1, letter), letter == ' ' ? background : ink,
                                                      background};
      }
      column = last + 1;
    }
  }
  return picture;
}

}  // namespace homeport
