#include "history.h"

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

}  // namespace homeport
