#include "script_player.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "clock.h"
#include "events/carry_out.h"

namespace homeport {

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
  // A line due earlier than the one before it is already due when that one is. A stall
  // moves the clock on: what was due by then comes at once, as it came in the live run
  // at the read that found the program behind.
  while (!done() && events_[next_].time <= machine.clock().now()) {
    const ScriptEvent& e = events_[next_++];
    carryOut(e.action, std::max(e.time, lastTime_), machine);
    lastTime_ = std::max(e.time, lastTime_);
  }
}

void ScriptPlayer::finish(Machine& machine) {
  while (!done()) {
    const EventAction& action = events_[next_++].action;
    if (std::holds_alternative<event::Snapshot>(action) || std::holds_alternative<event::ScreenText>(action)) {
      carryOut(action, machine.clock().now(), machine);
    }
  }
}

}  // namespace homeport
