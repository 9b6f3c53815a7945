// terminal_picture: the screen as a terminal can show it, cell by cell. A text cell
// shows its character in the colour of its letters on colour 0; any other cell (a
// box, a lamp, an edge) shows upper-half blocks, each in the colours that fill most of
// its top and bottom halves. With two terminal columns to a cell each half block
// covers a quarter of the cell, which keeps the picture's proportions.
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

// The upper-half block.
inline constexpr const char* kUpperHalfBlock = "\u2580";

}  // namespace homeport
