#include "gameport.h"

#include <algorithm>

#include "errors.h"

namespace homeport {

namespace {
constexpr int kReads = 257;
}

std::array<std::optional<int>, 4> countAxes(const AxisPulses& pulses) {
  std::array<std::optional<int>, 4> values{};
  int changes = 0;
  for (int read = 1; read <= kReads; ++read) {
    bool changed = false;
    for (const auto& p : pulses) changed = changed || (p && *p == read);
    if (!changed) continue;
    ++changes;
    // A bit that turns 0 only at the last read is taken as no answer.
    if (read == kReads) break;
    for (std::size_t axis = 0; axis < pulses.size(); ++axis) {
      if (pulses[axis] && *pulses[axis] == read) values[axis] = (read - 2 + changes) % 256;
    }
  }
  return values;
}

AxisPulses pulsesFor(const std::array<std::optional<int>, 4>& sensorValues) {
  std::array<int, 4> order{0, 1, 2, 3};
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const auto& va = sensorValues[static_cast<std::size_t>(a)];
    const auto& vb = sensorValues[static_cast<std::size_t>(b)];
    if (!va || !vb) return va.has_value() && !vb.has_value();
    return *va < *vb;
  });
  AxisPulses pulses{};
  int change = 0;
  int lastRead = 0;
  std::optional<int> lastValue;
  for (int axis : order) {
    const auto& v = sensorValues[static_cast<std::size_t>(axis)];
    if (!v) continue;
    const int value = std::clamp(*v, 0, 255);
    const int read = std::max(value + 2 - (change + 1), lastRead + 1);
    // Equal values turn in the same change; so does a value that one more change
    // would carry past 255 and round to 0.
    if (lastValue && (*lastValue == value || read - 2 + change + 1 > 255)) {
      pulses[static_cast<std::size_t>(axis)] = lastRead;
      continue;
    }
    ++change;
    lastRead = read;
    lastValue = value;
    pulses[static_cast<std::size_t>(axis)] = lastRead;
  }
  return pulses;
}

int GamePort::readStick(int n) {
  if (n < 0 || n > 3) raise(err::kIllegalFunctionCall);
  if (n == 0) {
    const auto counted = countAxes(pulsesFor(sensors_));
    for (std::size_t axis = 0; axis < axes_.size(); ++axis) {
      if (counted[axis]) axes_[axis] = *counted[axis];
    }
  }
  return axes_[static_cast<std::size_t>(n)];
}

}  // namespace homeport
