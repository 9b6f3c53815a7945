#include "port_controls.h"

#include <algorithm>

#include "events/carry_out.h"
#include "machine.h"

namespace homeport {

namespace {

// The window's events carry out the same way as a person's at the console; none of
// them is a dump, so none has anything to answer.
void send(const EventAction& action, Machine& machine) { tryCarryOut(action, machine.clock().now(), machine); }

}  // namespace

PortControls::PortControls(const Wiring& wiring) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (wiring.resting[i]) remembered_[i] = *wiring.resting[i];
  }
}

void PortControls::setAxis(int axis, int value, Machine& machine) {
  value = std::clamp(value, 0, 255);
  remembered_[static_cast<std::size_t>(axis)] = value;
  send(event::SetAxis{axis, value}, machine);
  ++changes_;
}

void PortControls::connect(int axis, bool on, Machine& machine) {
  send(event::SetAxis{axis, on ? std::optional<int>(remembered(axis)) : std::nullopt}, machine);
  ++changes_;
}

void PortControls::hold(Hand hand, Button button, bool down, Machine& machine) {
  const auto b = static_cast<std::size_t>(button);
  held_[static_cast<std::size_t>(hand)][b] = down;
  const bool anyDown = held_[0][b] || held_[1][b];
  if (anyDown != sent_[b]) {
    sent_[b] = anyDown;
    send(event::SetButton{button, anyDown}, machine);
  }
  ++changes_;
}

void PortControls::tap(Button button, Machine& machine) {
  if (!sent_[static_cast<std::size_t>(button)]) send(event::TapButton{button}, machine);
  ++changes_;
}

}  // namespace homeport
