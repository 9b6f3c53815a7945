/*
 * Moves the clock on and, after each step, lets the sound catch up, checks the time limit and has
 * the host deliver its events, in that order.
 */
#include "machine.h"

#include <algorithm>
#include <cstdio>

namespace homeport {

void Machine::checkTimeLimit() {
  // Exactly at the limit the run goes on, so waitUntil steps one unit past it to end the run.
  if (timeLimit_ && clock_.now() > *timeLimit_) {
    std::fprintf(stderr, "time limit of %.3f s reached; run stopped\n",
                 static_cast<double>(*timeLimit_) / static_cast<double>(kUnitsPerSecond));
    throw ProgramExit{124};
  }
}

void Machine::inputRead() {
  clock_.inputRead();
  sound_.catchUp(clock_.now());
  checkTimeLimit();
  host_->deliverAll(*this);
}

void Machine::ctrlBreak() {
  keyboard_.ctrlBreak();
  sound_.ctrlBreak(clock_.now());
  breakSeen_ = true;
}

bool Machine::waitUntil(Time t, bool stopOnBreak) {
  breakSeen_ = false;
  while (clock_.now() < t) {
    Time next = t;
    if (const auto e = host_->nextEventTime(clock_.now())) next = std::min(next, std::max(*e, clock_.now()));
    // A time limit inside the wait ends the run at the limit, not at the wait's end.
    if (timeLimit_ && next > *timeLimit_) next = *timeLimit_ + 1;
    clock_.advanceTo(next);
    sound_.catchUp(clock_.now());
    checkTimeLimit();
    host_->deliverAll(*this);
    // Tested after delivery, so a break that arrives in the last step still gives false.
    if (stopOnBreak && breakSeen_) return false;
  }
  return true;
}

}  // namespace homeport
