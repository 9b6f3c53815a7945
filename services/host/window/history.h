// history: what the sensors did and what the printer printed over the last minutes
// of a live run, kept for the tool panel's plots and paper.
//
// Implemented features:
//   [x] each axis (a value or nothing connected) and each button (down or up) as the
//       changes it made, stamped with the machine's clock
//   [x] the printer's lines as the printer took them: the lines of this run, each
//       with the time its line ended, and the line being printed
//   [x] changes older than the kept span dropped, all but the last before it, which
//       says what the sensor showed at the start of the span
//   [ ] nothing is kept from one run to the next
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gameport.h"
#include "timing.h"

namespace homeport {

struct SensorChange {
  Time at = 0;
  std::optional<int> value;  // an axis: 0–255 or nothing connected; a button: 1 down, 0 up
};

class SensorHistory {
 public:
  static constexpr Time kKept = 15 * 60 * kUnitsPerSecond;
  // A sensor driven without rest (a script writing every millisecond) keeps no more.
  static constexpr std::size_t kMostChanges = 20000;

  // The port's sensors at `now`: a change for each that differs from its last.
  void sample(const GamePort& port, Time now);

  using Changes = std::deque<SensorChange>;
  const Changes& axis(int i) const { return axes_.at(static_cast<std::size_t>(i)); }
  const Changes& button(int i) const { return buttons_.at(static_cast<std::size_t>(i)); }

 private:
  static void record(Changes& changes, std::optional<int> value, Time now);

  std::array<Changes, 4> axes_;
  std::array<Changes, 4> buttons_;
};

struct PrintedLine {
  Time at = 0;
  std::string text;  // printable ASCII; other bytes show as "?"
};

class PrinterPaper {
 public:
  // A run's paper keeps no more lines than this; the file has them all.
  static constexpr std::size_t kMostLines = 5000;

  // One byte the printer took at `now`: a line feed ends the line, a carriage return
  // is dropped.
  void take(std::uint8_t byte, Time now);

  const std::deque<PrintedLine>& lines() const { return lines_; }
  const std::string& current() const { return current_; }
  // Lines printed in this run, also those no longer kept.
  std::size_t printedCount() const { return printed_; }
  // Moves on with every byte taken.
  std::uint64_t generation() const { return generation_; }

 private:
  std::deque<PrintedLine> lines_;
  std::string current_;
  std::size_t printed_ = 0;
  std::uint64_t generation_ = 0;
};

// A printed line in rows of at most `columns` characters, as the paper shows it: broken
// after a space where the row has one, else at the column. An empty line is one empty
// row.
std::vector<std::string> paperRows(std::string_view line, std::size_t columns);

// `path` in at most `columns` characters: its end kept whole from a folder's name on,
// the front cut to "...", since the end names the file.
std::string pathShown(std::string_view path, std::size_t columns);

}  // namespace homeport
