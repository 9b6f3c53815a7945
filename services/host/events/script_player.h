// script_player: hands the events of a script to a machine when they are due. It
// knows no host, so the headless host plays a script on the virtual clock and a live
// host plays the same script in real seconds.
//
// Implemented features:
//   [x] events in file order, each once its time has come and all before it are in
//   [x] after a stall, the lines it has brought due at the same read
//   [x] the time of the next event, so that a wait inside a service stops for it
//   [x] a stall's lines: the events due by the time it moved on come with it
//   [x] after the program's end, the remaining snapshot and screen lines on the
//       final picture; the other remaining lines are dropped
//   [x] a dump that cannot be written ends the run with status 2
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "events/grammar.h"
#include "machine.h"

namespace homeport {

class ScriptPlayer;

// When a live host next looks at the world inside a wait: a slice on, or a script's
// next event if that comes first (`player` may be null: no script).
Time liveEventTime(const ScriptPlayer* player, Time now);

class ScriptPlayer {
 public:
  explicit ScriptPlayer(Script script) : events_(std::move(script.events)) {}

  // The time of the next event not yet handed over.
  std::optional<Time> nextEventTime() const;

  // Hands over every event due by the machine's clock. An end line throws
  // ProgramExit with its status; a dump that fails reports itself on standard error
  // and throws ProgramExit{2}.
  void deliverDue(Machine& machine);

  // The program has ended: the remaining dumps are taken of the screen as it was
  // left, whatever their times.
  void finish(Machine& machine);

  bool done() const { return next_ == events_.size(); }

 private:
  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
  Time lastTime_ = 0;  // the time of the latest event delivered
};

}  // namespace homeport
