/*
 * Plays a script's events into a machine in file order as its clock reaches them, each becoming a
 * call on the machine or a dump of its screen. deliverDue and finish move the same position
 * forward, so an event is handed over at most once. An end line or a failed dump leaves by
 * throwing ProgramExit.
 */
#include "script_player.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "clock.h"
#include "dumps.h"

namespace homeport {

// Only a failed dump comes back as text; the ProgramExit of an end line passes through to the
// caller.
std::optional<std::string> tryCarryOut(const EventAction& action, Time at, Machine& machine) {
  try {
    std::visit(
        [&machine, at](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, event::SetAxis>) {
            machine.setAxis(a.axis, a.value);
          } else if constexpr (std::is_same_v<A, event::SetButton>) {
            machine.setButton(a.button, a.down, at);
          } else if constexpr (std::is_same_v<A, event::TypeKeys>) {
            for (const std::string& key : a.keys) machine.typeKey(key);
          } else if constexpr (std::is_same_v<A, event::CtrlBreak>) {
            machine.ctrlBreak();
          } else if constexpr (std::is_same_v<A, event::SetPrinter>) {
            machine.setPrinterState(a.state);
          } else if constexpr (std::is_same_v<A, event::Snapshot>) {
            writeSnapshot(machine.screen(), a.path);
          } else if constexpr (std::is_same_v<A, event::ScreenText>) {
            writeScreenText(machine.screen(), a.path);
          } else {
            // A new kind of event without a branch of its own stops the build here instead of
            // ending the run.
            static_assert(std::is_same_v<A, event::End>);
            throw ProgramExit{0};
          }
        },
        action);
  } catch (const DumpError& e) {
    return e.what();
  }
  return std::nullopt;
}

// A lost dump would hide a fault of the run, so it ends the run instead.
void carryOut(const EventAction& action, Time at, Machine& machine) {
  if (const auto fault = tryCarryOut(action, at, machine)) {
    std::fprintf(stderr, "%s\n", fault->c_str());
    throw ProgramExit{2};
  }
}

// An event already due gives a time at or before `now`, so a caller must be ready for a wait of no
// length.
Time liveEventTime(const ScriptPlayer* player, Time now) {
  Time next = now + SystemClock::kSlice;
  if (player != nullptr) {
    if (const auto due = player->nextEventTime()) next = std::min(next, *due);
  }
  return next;
}

std::optional<Time> ScriptPlayer::nextEventTime() const {
  if (done()) return std::nullopt;
  return events_[next_].time;
}

void ScriptPlayer::deliverDue(Machine& machine) {
  const Time now = machine.clock().now();
  // A line due earlier than the one before it is already due when that one is.
  while (!done() && events_[next_].time <= now) {
    // The position moves on before the event is carried out, so one that throws is not handed over
    // again.
    const ScriptEvent& e = events_[next_++];
    // With lines at 5 s and then 3 s, the second is carried out as of 5 s, so the times given to
    // buttons never run backwards.
    carryOut(e.action, std::max(e.time, lastTime_), machine);
    lastTime_ = std::max(e.time, lastTime_);
  }
}

void ScriptPlayer::finish(Machine& machine) {
  while (!done()) {
    // The other events are passed over without effect, an end line included, so the script is done
    // when this returns.
    const EventAction& action = events_[next_++].action;
    if (std::holds_alternative<event::Snapshot>(action) || std::holds_alternative<event::ScreenText>(action)) {
      carryOut(action, machine.clock().now(), machine);
    }
  }
}

}  // namespace homeport
