#include "screen.h"

#include <array>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "errors.h"
#include "font.h"

namespace homeport {

namespace {

constexpr int kCell = 8;
constexpr int kStartColumns = 80;
constexpr std::size_t kNeverFits = 256;  // a text this long never fits on a line
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

constexpr Rgb kAdapterColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Adapter colours of colour numbers 1–3 in mode 1, by palette; intensified adds 8.
constexpr int kPaletteColours[2][3] = {{2, 4, 6}, {3, 5, 7}};

void checkByte(int value) {
  if (value < 0 || value > 255) raise(err::kIllegalFunctionCall);
}

// Without the colour signal a monitor shows each colour by its brightness alone.
Rgb greyOf(Rgb c) {
  const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
  const auto level = static_cast<std::uint8_t>(std::lround(luma));
  return {level, level, level};
}

std::uint64_t glyphKey(const std::uint8_t* rows) {
  std::uint64_t key = 0;
  for (int i = 0; i < kCell; ++i) key = (key << 8) | rows[i];
  return key;
}

// From the eight rows of a glyph to the printable character that has it. Where two
// characters share a shape the lower code wins.
const std::unordered_map<std::uint64_t, char>& printableByGlyph() {
  static const auto table = [] {
    std::unordered_map<std::uint64_t, char> map;
    const auto& glyphs = glyphs8x8();
    for (int code = 33; code <= 126; ++code) {
      map.emplace(glyphKey(&glyphs[static_cast<std::size_t>(code * kCell)]), static_cast<char>(code));
    }
    return map;
  }();
  return table;
}

}  // namespace

Rgb adapterColour(int index) { return kAdapterColours[index & 15]; }

Screen::Screen() { switchMode(ScreenMode::text, kStartColumns); }

void Screen::switchMode(ScreenMode mode, int columns) {
  mode_ = mode;
  columns_ = columns;
  burstOff_ = mode == ScreenMode::medium && burst_ != 0;
  frame_.assign(static_cast<std::size_t>(width() * kHeight), 0);
  cellShows_.fill(0);
  // The key line is hidden whenever the screen is, so row 25 stays blank with the rest.
  row_ = 1;
  column_ = 1;
  ++generation_;
}

void Screen::setScreenMode(int mode, std::optional<int> burst) {
  if (mode < 0 || mode > 2) raise(err::kIllegalFunctionCall);
  if (burst) {
    checkByte(*burst);
    burst_ = *burst;
  }
  // Mode 1 with and without the colour signal are two adapter modes; a switch
  // between them blanks the screen like any other.
  ScreenMode wanted = ScreenMode::text;
  int columns = columns_;
  if (mode == 1) {
    wanted = ScreenMode::medium;
    columns = 40;
  } else if (mode == 2) {
    wanted = ScreenMode::high;
    columns = 80;
  }
  const bool wantedBurstOff = wanted == ScreenMode::medium && burst_ != 0;
  if (wanted == mode_ && columns == columns_ && wantedBurstOff == burstOff_) return;
  switchMode(wanted, columns);
}

void Screen::setColors(int background, int palette) {
  checkByte(background);
  checkByte(palette);
  if (mode_ == ScreenMode::high) raise(err::kIllegalFunctionCall);
  const bool same = background_ == background % 16 && intensified_ == (background >= 8) && palette_ == palette % 2;
  background_ = background % 16;
  intensified_ = background >= 8;
  palette_ = palette % 2;
  if (!same) ++generation_;
}

void Screen::clearScreen() {
  fillRows(1, kRows, 0);
  row_ = 1;
  column_ = 1;
}

void Screen::hideKeyLine() {
  if (!keyLineShown_) return;
  keyLineShown_ = false;
  fillRows(kRows, kRows, 0);
}

void Screen::locateCursor(int row, int column) {
  const int lastRow = keyLineShown_ ? kRows - 1 : kRows;
  if (row < 1 || row > lastRow || column < 1 || column > columns_) raise(err::kIllegalFunctionCall);
  row_ = row;
  column_ = column;
}

bool Screen::fits(std::size_t length) const {
  return length < kNeverFits && length <= static_cast<std::size_t>(columns_ - column_ + 1);
}

void Screen::printText(std::string_view text) {
  if (text.empty()) return;
  if (!fits(text.size()) && column_ != 1) newLine();
  writeRun(text);
}

void Screen::printNumber(Reading r) {
  const std::string text = numberText(r);
  if (!fits(text.size() + 1) && column_ != 1) newLine();
  writeRun(text);
  writeRun(" ");
}

void Screen::writeRun(std::string_view text) {
  // The common case first: a cell that shows the character already, not the last of
  // its row, only moves the cursor on. (No cell is remembered as showing a carriage
  // return or a line feed: those never draw.)
  const auto ink = static_cast<std::uint16_t>(textColour() << 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::uint16_t* row = &cellShows_[static_cast<std::size_t>((row_ - 1) * columns_)];
    while (i < text.size() && column_ < columns_ &&
           row[column_ - 1] == ((ink | static_cast<std::uint8_t>(text[i])) + 1)) {
      ++column_;
      ++i;
    }
    if (i < text.size()) writeCharacter(static_cast<std::uint8_t>(text[i++]));
  }
}

void Screen::endLine() { newLine(); }

void Screen::fillBox(int x1, int y1, int x2, int y2, int colour) {
  if (mode_ == ScreenMode::text) raise(err::kIllegalFunctionCall);
  // -1 means colour 3; read by its low byte (255) it would keep the old colour.
  const int low = colour == -1 ? 3 : colour & 0xFF;
  if (low <= 3) drawingColour_ = low;
  // Two-colour graphics keeps one bit per pixel: the low bit of the colour.
  const auto value = static_cast<std::uint8_t>(mode_ == ScreenMode::high ? drawingColour_ & 1 : drawingColour_);

  const auto clampX = [this](int x) { return std::clamp(x, 0, width() - 1); };
  const auto clampY = [](int y) { return std::clamp(y, 0, kHeight - 1); };
  const int left = std::min(clampX(x1), clampX(x2));
  const int right = std::max(clampX(x1), clampX(x2));
  const int top = std::min(clampY(y1), clampY(y2));
  const int bottom = std::max(clampY(y1), clampY(y2));
  // A box drawn again over itself, as the programs do at every pass, costs nothing
  // when no pixel has changed since it was last known to be there; else it is read,
  // and written only where it differs.
  BoxSeen& seen = boxSeen(left, top, right, bottom);
  if (seen.value == value && seen.generation == generation_) return;
  const auto span = static_cast<std::size_t>(right - left + 1);
  bool changed = false;
  for (int y = top; y <= bottom; ++y) {
    auto* line = &frame_[static_cast<std::size_t>(y * width() + left)];
    unsigned differ = 0;
    for (std::size_t k = 0; k < span; ++k) differ |= static_cast<unsigned>(line[k] ^ value);
    if (differ == 0) continue;
    std::memset(line, value, span);
    changed = true;
  }
  if (changed) {
    ++generation_;
    forgetCells(left / kCell, top / kCell, right / kCell, bottom / kCell);
  }
  seen.value = value;
  seen.generation = generation_;
}

// Open addressing: the programs draw a few dozen boxes again and again, and two of
// them sharing one place would push each other out at every pass.
Screen::BoxSeen& Screen::boxSeen(int left, int top, int right, int bottom) {
  const auto corners = static_cast<std::uint64_t>(left) | static_cast<std::uint64_t>(top) << 16 |
                       static_cast<std::uint64_t>(right) << 32 | static_cast<std::uint64_t>(bottom) << 48;
  const auto start = static_cast<std::size_t>((corners * 0x9E3779B97F4A7C15ULL) >> 56);
  for (std::size_t probe = 0; probe < boxesSeen_.size(); ++probe) {
    BoxSeen& at = boxesSeen_[(start + probe) % boxesSeen_.size()];
    if (at.corners == corners) return at;
    if (at.corners == kNoBox) {
      at.corners = corners;
      return at;
    }
  }
  // A program that draws boxes everywhere: start afresh.
  boxesSeen_.fill(BoxSeen{});
  BoxSeen& at = boxesSeen_[start];
  at.corners = corners;
  return at;
}

void Screen::restoreStartMode() {
  if (mode_ == ScreenMode::text && columns_ == kStartColumns) return;
  switchMode(ScreenMode::text, kStartColumns);
}

void Screen::writeCharacter(std::uint8_t code) {
  if (code == kCarriageReturn || code == kLineFeed) {
    newLine();
    return;
  }
  drawGlyph(code);
  if (++column_ > columns_) newLine();
}

void Screen::newLine() {
  column_ = 1;
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  scrollUp();
  row_ = kRows - 1;
}

std::uint8_t Screen::textColour() const {
  switch (mode_) {
    case ScreenMode::medium: return 3;
    case ScreenMode::high: return 1;
    case ScreenMode::text: break;
  }
  return 7;  // light grey on black
}

namespace {
// Each glyph row as its eight pixels, 1 where the shape is set, leftmost first, packed
// in the order of the frame's bytes: a row is then drawn with one multiply (no pixel
// carries into the next, colours being below 16) and one copy.
const std::array<std::uint64_t, 256>& rowPixels() {
  static const auto table = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::size_t bits = 0; bits < 256; ++bits) {
      std::array<std::uint8_t, 8> pixels{};
      for (std::size_t dx = 0; dx < 8; ++dx) pixels[dx] = (bits & (0x80U >> dx)) != 0 ? 1 : 0;
      std::memcpy(&t[bits], pixels.data(), 8);
    }
    return t;
  }();
  return table;
}
}  // namespace

void Screen::drawGlyph(std::uint8_t code) {
  const std::uint64_t ink = textColour();
  // Programs write the same texts at the same places pass after pass: a cell known to
  // show this glyph already is left alone.
  const auto cell = static_cast<std::size_t>((row_ - 1) * columns_ + (column_ - 1));
  const auto shows = static_cast<std::uint16_t>(((ink << 8) | code) + 1);
  if (cellShows_[cell] == shows) return;
  cellShows_[cell] = shows;
  const std::uint8_t* rows = &glyphs8x8()[static_cast<std::size_t>(code) * kCell];
  const auto& pixels = rowPixels();
  const int x0 = (column_ - 1) * kCell;
  const int y0 = (row_ - 1) * kCell;
  const int stride = width();
  bool changed = false;
  for (int dy = 0; dy < kCell; ++dy) {
    const std::uint64_t row = pixels[rows[dy]] * ink;
    auto* at = &frame_[static_cast<std::size_t>((y0 + dy) * stride + x0)];
    if (std::memcmp(at, &row, 8) == 0) continue;
    std::memcpy(at, &row, 8);
    changed = true;
  }
  if (changed) ++generation_;
}

void Screen::forgetCells(int firstColumn, int firstRow, int lastColumn, int lastRow) {
  for (int r = firstRow; r <= lastRow; ++r) {
    auto* line = &cellShows_[static_cast<std::size_t>(r * columns_)];
    std::fill(line + firstColumn, line + lastColumn + 1, std::uint16_t{0});
  }
}

// Rows 1–24 move up one text row; row 25 stands apart and never scrolls.
void Screen::scrollUp() {
  const auto rowBytes = static_cast<std::size_t>(width() * kCell);
  std::memmove(frame_.data(), frame_.data() + rowBytes, rowBytes * (kRows - 2));
  const auto cells = static_cast<std::size_t>(columns_);
  std::memmove(cellShows_.data(), cellShows_.data() + cells, cells * (kRows - 2) * sizeof cellShows_[0]);
  ++generation_;
  fillRows(kRows - 1, kRows - 1, 0);
}

void Screen::fillRows(int firstRow, int lastRow, std::uint8_t colour) {
  const auto begin = frame_.begin() + (firstRow - 1) * kCell * width();
  const auto end = frame_.begin() + lastRow * kCell * width();
  forgetCells(0, firstRow - 1, columns_ - 1, lastRow - 1);
  if (std::all_of(begin, end, [colour](std::uint8_t p) { return p == colour; })) return;
  std::fill(begin, end, colour);
  ++generation_;
}

Rgb Screen::colourOf(std::uint8_t number) const {
  switch (mode_) {
    case ScreenMode::text: return adapterColour(number);
    case ScreenMode::high: return (number & 1) != 0 ? adapterColour(15) : adapterColour(0);
    case ScreenMode::medium: break;
  }
  const int index = number & 3;
  int adapter = background_;
  if (index != 0) adapter = kPaletteColours[palette_][index - 1] + (intensified_ ? 8 : 0);
  const Rgb shown = adapterColour(adapter);
  return burstOff_ ? greyOf(shown) : shown;
}

std::vector<Rgb> Screen::rgbFrame() const {
  Rgb shown[16];
  for (int n = 0; n < 16; ++n) shown[n] = colourOf(static_cast<std::uint8_t>(n));
  std::vector<Rgb> out;
  out.reserve(frame_.size());
  for (const std::uint8_t p : frame_) out.push_back(shown[p & 15]);
  return out;
}

char Screen::cellCharacter(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > columns_) {
    throw std::out_of_range("no text cell at row " + std::to_string(row) + ", column " + std::to_string(column));
  }
  const std::uint8_t ink = textColour();
  std::uint8_t rows[kCell] = {};
  bool blank = true;
  for (int dy = 0; dy < kCell; ++dy) {
    const auto* line = &frame_[static_cast<std::size_t>(((row - 1) * kCell + dy) * width() + (column - 1) * kCell)];
    for (int dx = 0; dx < kCell; ++dx) {
      if (line[dx] == 0) continue;
      if (line[dx] != ink) return '#';
      rows[dy] = static_cast<std::uint8_t>(rows[dy] | (0x80U >> dx));
      blank = false;
    }
  }
  if (blank) return ' ';
  const auto& table = printableByGlyph();
  const auto found = table.find(glyphKey(rows));
  return found == table.end() ? '#' : found->second;
}

std::vector<std::string> Screen::textGrid() const {
  std::vector<std::string> grid;
  grid.reserve(kRows);
  for (int row = 1; row <= kRows; ++row) {
    std::string line(static_cast<std::size_t>(columns_), ' ');
    for (int column = 1; column <= columns_; ++column)
      line[static_cast<std::size_t>(column - 1)] = cellCharacter(row, column);
    grid.push_back(std::move(line));
  }
  return grid;
}

}  // namespace homeport
