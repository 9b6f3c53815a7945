// port_controls: the game port as the window's own controls work it, the panel's
// sliders, tick boxes and buttons and the game controllers alike. What they set goes
// to the machine as events, through the same carry_out as a script, the console or
// the house's broker.
//
// Implemented features:
//   [x] an axis set from the window is clamped to 0–255 and remembered, so that a
//       sensor connected again comes back at the value the window last gave it (at
//       start: the program's resting value)
//   [x] a button is down while any of the window's hands holds it: the panel's mouse
//       (held or locked) or a game controller; the machine hears of it when the first
//       presses it and when the last lets go
//   [x] a tap from the panel (a short click): down until the program has read it
//       down once, unless a hand already holds the button
//   [ ] the values a script or the console sets are not remembered: they are not the
//       window's
#pragma once

#include <array>
#include <cstdint>

#include "gameport.h"
#include "program.h"

namespace homeport {

class Machine;

class PortControls {
 public:
  explicit PortControls(const Wiring& wiring);

  // Axis `axis` (0–3) connected at `value`, clamped to 0–255.
  void setAxis(int axis, int value, Machine& machine);
  // The axis connected at the value it last had here, or with nothing connected (it
  // keeps its last value).
  void connect(int axis, bool on, Machine& machine);
  // What the axis last had from the window, also while nothing is connected.
  int remembered(int axis) const { return remembered_[static_cast<std::size_t>(axis)]; }

  // The hands that hold the port's buttons.
  enum class Hand { panel, pads };
  // Whether `hand` now holds `button`.
  void hold(Hand hand, Button button, bool down, Machine& machine);
  // A momentary press: the button down until the program has read it down once. A
  // button a hand holds is down already, and its letting go is the hand's.
  void tap(Button button, Machine& machine);

  // Moves on with everything the window's controls did, so that the panel shows it.
  std::uint64_t changes() const { return changes_; }

 private:
  std::array<int, 4> remembered_{128, 128, 128, 128};
  std::array<std::array<bool, 4>, 2> held_{};  // by hand, then by button
  std::array<bool, 4> sent_{};                 // what the machine was last told of each button
  std::uint64_t changes_ = 0;
};

}  // namespace homeport
