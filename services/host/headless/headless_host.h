// headless_host: the host with no window, terminal or sound device. Time is the
// machine's virtual clock; the outside is a script, played as the clock reaches
// each of its events, so a run gives the same output on every machine.
//
// Implemented features:
//   [x] script events at their virtual times (keys, axes, buttons, break, printer)
//   [x] snapshots and screen dumps, also of the screen an ended program left
//   [x] the script's end line ends the run with status 0
//   [ ] no picture, sound or keyboard of its own: everything comes from the script
#pragma once

#include "events/script_player.h"
#include "host.h"

namespace homeport {

class HeadlessHost final : public Host {
 public:
  explicit HeadlessHost(ScriptPlayer& player) : player_(player) {}

  std::optional<Time> nextEventTime(Time now) override;
  void deliverDue(Machine& machine) override;
  // Takes the dumps still to come of the screen the program left.
  void programEnded(Machine& machine, int status) override;

 private:
  ScriptPlayer& player_;
};

}  // namespace homeport
