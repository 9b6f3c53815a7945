#include "gameport.h"

#include <algorithm>

#include "errors.h"

namespace homeport {

namespace {
constexpr int kReads = 257;
}

std::array<std::optional<int>, 4> countAxes(const AxisPulses& pulses) {
  // Only the reads at which some bit turns 0 matter: the k-th of them, in order, is
  // change k. Four axes at most, so a plain insertion keeps them sorted and distinct.
  std::array<int, 4> reads{};
  std::size_t distinct = 0;
  for (const auto& p : pulses) {
    if (!p || *p < 1 || *p > kReads) continue;
    std::size_t at = 0;
    while (at < distinct && reads[at] < *p) ++at;
    if (at < distinct && reads[at] == *p) continue;
    for (std::size_t i = distinct; i > at; --i) reads[i] = reads[i - 1];
    reads[at] = *p;
    ++distinct;
  }
  std::array<std::optional<int>, 4> values{};
  for (std::size_t axis = 0; axis < pulses.size(); ++axis) {
    const auto& p = pulses[axis];
    // A bit that turns 0 only at the last read is taken as no answer.
    if (!p || *p < 1 || *p >= kReads) continue;
    int change = 1;
    while (reads[static_cast<std::size_t>(change - 1)] != *p) ++change;
    values[axis] = (*p - 2 + change) % 256;
  }
  return values;
}

AxisPulses pulsesFor(const std::array<std::optional<int>, 4>& sensorValues) {
  std::array<int, 4> order{0, 1, 2, 3};
  const auto before = [&](int a, int b) {
    const auto& va = sensorValues[static_cast<std::size_t>(a)];
    const auto& vb = sensorValues[static_cast<std::size_t>(b)];
    if (!va || !vb) return va.has_value() && !vb.has_value();
    return *va < *vb;
  };
  // A stable insertion sort: four axes need no buffer, and std::stable_sort takes one
  // from the heap at every sample.
  for (std::size_t i = 1; i < order.size(); ++i) {
    for (std::size_t j = i; j > 0 && before(order[j], order[j - 1]); --j) std::swap(order[j], order[j - 1]);
  }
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

void GamePort::watchTicks(Time until) {
  if (!watching_ || until <= ticksSeenUntil_) return;
  // The state has not changed since the ticks last seen, so one tick in between is
  // as good as many.
  const bool tickPassed = until / kSystemTick > ticksSeenUntil_ / kSystemTick;
  ticksSeenUntil_ = until;
  if (!tickPassed) return;
  for (std::size_t b = 0; b < latched_.size(); ++b) {
    latched_[b] = latched_[b] || held_[b] || tapped_[b];
    tapLatched_[b] = tapLatched_[b] || tapped_[b];
  }
}

void GamePort::setButton(Button b, bool down, Time at) {
  // Ticks before the change saw the button as it was.
  watchTicks(at - 1);
  const auto i = static_cast<std::size_t>(b);
  held_.at(i) = down;
  tapped_.at(i) = false;
  tapLatched_.at(i) = false;
}

void GamePort::tapButton(Button b, Time at) {
  if (buttonDown(b)) return;
  watchTicks(at - 1);
  tapped_.at(static_cast<std::size_t>(b)) = true;
}

void GamePort::enableButtons(Time now) {
  if (watching_) return;
  watching_ = true;
  ticksSeenUntil_ = now;
}

int GamePort::readButton(int n, Time now) {
  if (!watching_ || n < 0 || n > 7) raise(err::kIllegalFunctionCall);
  watchTicks(now);
  // Readings pair up per button: A1, B1, A2, B2, each latch then current state.
  constexpr std::array<Button, 4> kByPair{Button::a1, Button::b1, Button::a2, Button::b2};
  const auto b = static_cast<std::size_t>(kByPair[static_cast<std::size_t>(n / 2)]);
  const bool stateRead = n % 2 == 1;
  const bool found = stateRead ? held_[b] || tapped_[b] : latched_[b];
  // The program has seen the tap: the button is let go now, and the next reading,
  // and the ticks after it, find it up.
  if (tapped_[b] && (stateRead || tapLatched_[b]) && found) {
    tapped_[b] = false;
    tapLatched_[b] = false;
  }
  if (!stateRead) latched_[b] = false;
  return found ? -1 : 0;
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
