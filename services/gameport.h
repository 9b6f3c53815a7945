// GamePort: the game control adapter. Four axes measured by counting port reads,
// four buttons whose bits are low while pressed.
#pragma once

#include <array>
#include <optional>

#include "timing.h"

namespace homeport {

// For each axis, the read (1–257) of the 257 port reads at which its bit is first
// found 0, or none when it is still 1 after the last read.
using AxisPulses = std::array<std::optional<int>, 4>;

// The count of one sample: each axis that answered gets (j − 2 + k) mod 256, where j
// is the read at which its bit turned 0 and k the number of that change; an axis
// that did not answer, or answered only at read 257, gets nothing (it keeps its value).
std::array<std::optional<int>, 4> countAxes(const AxisPulses& pulses);

// The pulses of sensors that show the given values (0–255, none: nothing connected).
// Each change of the count costs one read, so two axes one apart cannot both be
// shown exactly in one sample; the higher then reads one more, as on the real port.
AxisPulses pulsesFor(const std::array<std::optional<int>, 4>& sensorValues);

enum class Button { a1 = 0, a2 = 1, b1 = 2, b2 = 3 };  // joystick A or B, button 1 or 2

class GamePort {
 public:
  // The outside world: a sensor value on an axis (none: nothing connected), a button
  // pressed or let go at time `at`.
  void setSensor(int axis, std::optional<int> value) { sensors_.at(static_cast<std::size_t>(axis)) = value; }
  std::optional<int> sensor(int axis) const { return sensors_.at(static_cast<std::size_t>(axis)); }
  // Pressing or letting go ends a tap still waiting to be read: the hand on the
  // button decides from then on.
  void setButton(Button b, bool down, Time at);
  // A tap: down from `at` until the first reading that finds it down lets it go — its
  // state, or its latch once a clock tick has seen the tap. A latch set before the tap
  // does not count, so a program that reads latches only sees both presses. A button
  // already held, or already tapped, is down for that reading anyway: the tap changes
  // nothing.
  void tapButton(Button b, Time at);
  // Down while held or tapped.
  bool buttonDown(Button b) const {
    const auto i = static_cast<std::size_t>(b);
    return held_.at(i) || tapped_.at(i);
  }

  // Starts the button watch at `now`: from the next system clock tick on, every
  // button that is down at a tick has its latch set. Again: nothing changes.
  void enableButtons(Time now);
  // Button reading n (0–7) at `now`: even n the latch of a button (read and
  // cleared), odd n its current state; −1 for set or down, else 0. Before the watch
  // is on, or with n outside 0–7, "Illegal function call".
  int readButton(int n, Time now);

  // Axis 0 takes a new sample of all four axes; 1–3 return the last sample;
  // any other n is "Illegal function call".
  int readStick(int n);
  // The value of axis n in the last sample, as the program last read it.
  int lastSample(int axis) const { return axes_.at(static_cast<std::size_t>(axis)); }

 private:
  std::array<std::optional<int>, 4> sensors_{};
  std::array<int, 4> axes_{};
  // Sets the latches for the clock ticks after the last one seen, up to `until`.
  void watchTicks(Time until);

  std::array<bool, 4> held_{};
  std::array<bool, 4> tapped_{};
  std::array<bool, 4> tapLatched_{};  // a clock tick has set the latch during the tap
  std::array<bool, 4> latched_{};
  bool watching_ = false;
  Time ticksSeenUntil_ = 0;  // clock ticks at or before this time have been taken
};

}  // namespace homeport
