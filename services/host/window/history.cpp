#include "history.h"

#include <algorithm>

namespace homeport {

void SensorHistory::record(Changes& changes, std::optional<int> value, Time now) {
  if (changes.empty() || changes.back().value != value) changes.push_back({now, value});
  while (changes.size() > kMostChanges) changes.pop_front();
  // The oldest change still needed is the last one at or before the span's start.
  while (changes.size() >= 2 && changes[1].at <= now - kKept) changes.pop_front();
}

void SensorHistory::sample(const GamePort& port, Time now) {
  for (int i = 0; i < 4; ++i) {
    const auto k = static_cast<std::size_t>(i);
    record(axes_[k], port.sensor(i), now);
    record(buttons_[k], port.buttonDown(static_cast<Button>(i)) ? 1 : 0, now);
  }
}

void PrinterPaper::take(std::uint8_t byte, Time now) {
  ++generation_;
  if (byte == '\r') return;
  if (byte == '\n') {
    lines_.push_back({now, std::move(current_)});
    current_.clear();
    ++printed_;
    while (lines_.size() > kMostLines) lines_.pop_front();
    return;
  }
  current_ += byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?';
}

std::vector<std::string> paperRows(std::string_view line, std::size_t columns) {
  columns = std::max<std::size_t>(columns, 1);
  std::vector<std::string> rows;
  while (line.size() > columns) {
    // The last space that still lets the row end within the columns.
    const std::size_t space = line.substr(0, columns + 1).find_last_of(' ');
    const std::size_t cut = space == std::string_view::npos || space == 0 ? columns : space;
    rows.emplace_back(line.substr(0, cut));
    line.remove_prefix(cut);
    if (!line.empty() && line.front() == ' ' && cut == space) line.remove_prefix(1);
  }
  rows.emplace_back(line);
  return rows;
}

std::string pathShown(std::string_view path, std::size_t columns) {
  if (path.size() <= columns) return std::string(path);
  constexpr std::string_view kCut = "...";
  if (columns <= kCut.size()) return std::string(kCut.substr(0, columns));
  std::string_view tail = path.substr(path.size() - (columns - kCut.size()));
  // From a folder's separator on, so that no name is cut, when one is within the tail.
  if (const std::size_t slash = tail.find('/'); slash != std::string_view::npos) tail.remove_prefix(slash);
  return std::string(kCut) + std::string(tail);
}

}  // namespace homeport
