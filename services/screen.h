// Screen: the colour graphics adapter as the programs see it. It owns the indexed
// frame, the text cursor, the colours and the drawing colour; hosts only read it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reading.h"

namespace homeport {

enum class ScreenMode { text = 0, medium = 1, high = 2 };  // medium 320×200×4, high 640×200×2

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The adapter's sixteen colours.
Rgb adapterColour(int index);

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kHeight = 200;

  // At start the display is in the 80-column text mode, cleared, key line hidden.
  Screen();

  // The operations of the console; each raises "Illegal function call" for an
  // argument outside its range. `burst` left out keeps the one of the last call.
  void setScreenMode(int mode, std::optional<int> burst = std::nullopt);
  // Accepted in the text modes too: the colours are kept for mode 1, and the text
  // picture, whose cells carry adapter colours of their own, does not change.
  void setColors(int background, int palette);
  void clearScreen();
  void hideKeyLine();
  void locateCursor(int row, int column);
  void printText(std::string_view text);
  void printNumber(Reading r);
  void endLine();
  void fillBox(int x1, int y1, int x2, int y2, int colour);

  // The end of a program: the 80-column text mode of the start comes back (clearing
  // the screen) unless the display is in it already.
  void restoreStartMode();

  // Character rules without the line-fit rule, for messages such as an error report.
  // Carriage return and line feed make a new line; every other code, control codes
  // among them, shows its glyph.
  void writeCharacter(std::uint8_t code);
  void newLine();

  ScreenMode mode() const { return mode_; }
  bool colourBurstOff() const { return burstOff_; }
  int columns() const { return columns_; }    // 40 or 80
  int width() const { return columns_ * 8; }  // pixels: 320 or 640
  int height() const { return kHeight; }
  int cursorRow() const { return row_; }        // 1-based
  int cursorColumn() const { return column_; }  // 1-based
  int drawingColour() const { return drawingColour_; }
  int background() const { return background_; }  // 0–15
  int palette() const { return palette_; }        // 0 or 1
  bool intensified() const { return intensified_; }

  // The colour number of one pixel (0–3 in mode 1, 0–1 in mode 2, 0–15 in text mode).
  std::uint8_t pixel(int x, int y) const { return frame_[static_cast<std::size_t>(y * width() + x)]; }
  // The colour that a colour number shows now, with the palette and burst in force.
  Rgb colourOf(std::uint8_t number) const;
  // The whole frame in RGB, row by row, width() × height().
  std::vector<Rgb> rgbFrame() const;

  // The text grid as a person reads it, one line per row: the printable character
  // whose glyph a cell shows in the text colour on colour 0, a blank for a cell
  // wholly in colour 0, "#" for any other cell.
  std::vector<std::string> textGrid() const;
  // What one cell shows, by the same rule.
  char cellCharacter(int row, int column) const;

  // Goes up at every change of the picture, and only then: drawing what is already
  // there leaves it alone, so a host redraws only when needed.
  std::uint64_t generation() const { return generation_; }

 private:
  void switchMode(ScreenMode mode, int columns);
  void drawGlyph(std::uint8_t code);
  // The characters of an item, one after another, by the character rules.
  void writeRun(std::string_view text);
  // The cells from column, row to column, row (0-based) may no longer show a glyph.
  void forgetCells(int firstColumn, int firstRow, int lastColumn, int lastRow);
  void scrollUp();
  void fillRows(int firstRow, int lastRow, std::uint8_t colour);
  bool fits(std::size_t length) const;
  std::uint8_t textColour() const;

  ScreenMode mode_ = ScreenMode::text;
  int burst_ = 0;
  bool burstOff_ = false;
  int columns_ = 80;
  int row_ = 1;
  int column_ = 1;
  bool keyLineShown_ = false;
  int background_ = 0;
  int palette_ = 0;
  bool intensified_ = false;
  int drawingColour_ = 3;
  std::vector<std::uint8_t> frame_;
  // Per text cell, what it is known to show: 1 + (text colour << 8 | code) when it
  // holds exactly that glyph as drawn, 0 when not known.
  std::array<std::uint16_t, 80 * kRows> cellShows_{};
  std::uint64_t generation_ = 0;
  // Boxes last known to be on the screen as drawn (their corners, their value) and
  // the generation then.
  static constexpr std::uint64_t kNoBox = ~std::uint64_t{0};
  struct BoxSeen {
    std::uint64_t corners = kNoBox;
    std::uint8_t value = 0;
    std::uint64_t generation = ~std::uint64_t{0};
  };
  BoxSeen& boxSeen(int left, int top, int right, int bottom);
  std::array<BoxSeen, 256> boxesSeen_{};  // by a hash of the corners
};

}  // namespace homeport
