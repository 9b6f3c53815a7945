// terminal_picture: the screen as a terminal can show it. Three ways:
//
// - cell by cell, for terminals of 40 to 79 columns: a text cell shows its
//   character in the colour of its letters on colour 0; any other cell (a box, a
//   lamp, an edge) shows upper-half blocks, each in the colour of its top and bottom
//   halves. With two terminal columns to a cell each half block covers a quarter of
//   the cell, which keeps the picture's proportions; with one, a half block covers
//   half a cell, and a lamp still shows in its own colour, whatever fills most of
//   its cell.
// - scaled, for terminals of 80 columns and more that cannot hold every pixel: the
//   picture on any number of terminal columns and rows (at least one to a cell),
//   boxes and lamps as half blocks over the pixels they cover, the letters as
//   letters, each label written close in the middle of the columns of its cells.
// - pixel by pixel, for large terminals: every terminal cell two half blocks of
//   `scale` × `scale` pixels each, the text drawn as the pixels of its glyphs.
#pragma once

#include <string>
#include <vector>

#include "screen.h"

namespace homeport {

struct TerminalCell {
  std::string text;  // one terminal column: a character, a blank or "▀" (UTF-8)
  Rgb fg;
  Rgb bg;
  friend bool operator==(const TerminalCell&, const TerminalCell&) = default;
};

// The `columnsPerCell` (1 or 2) terminal cells of each text cell of `row` (1–25), left
// to right: screen.columns() × columnsPerCell of them.
std::vector<TerminalCell> terminalRow(const Screen& screen, int row, int columnsPerCell);

// Terminal row `row` (from 1) of the picture drawn pixel by pixel, `scale` pixels (1
// or 2) to a half block: screen.width() / scale cells; the picture has
// screen.height() / (2 × scale) such rows.
std::vector<TerminalCell> pixelRow(const Screen& screen, int row, int scale);

// The picture scaled to `columns` × `rows` terminal cells (at least the screen's
// columns × 25, at most one half block to a pixel), row by row.
std::vector<std::vector<TerminalCell>> scaledPicture(const Screen& screen, int columns, int rows);

// The upper-half block.
inline constexpr const char* kUpperHalfBlock = "\u2580";

}  // namespace homeport
