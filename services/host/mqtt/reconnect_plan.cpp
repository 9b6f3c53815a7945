#include "reconnect_plan.h"

namespace homeport {

ReconnectPlan::Delay ReconnectPlan::tryFailed() {
  // The broker was not there for a moment: whatever closed the connections before,
  // it was not a client that took the id over.
  cuts_ = 0;
  return next();
}

void ReconnectPlan::accepted(Clock::time_point at) { acceptedAt_ = at; }

ReconnectPlan::Delay ReconnectPlan::lost(Clock::time_point at, bool byBroker) {
  if (at - acceptedAt_ >= kHeld) {
    step_ = 0;
    cuts_ = 0;
  } else if (byBroker) {
    ++cuts_;
  } else {
    cuts_ = 0;
  }
  return next();
}

ReconnectPlan::Delay ReconnectPlan::next() {
  Delay delay = kFirstDelay;
  for (int i = 0; i < step_ && delay < kLongestDelay; ++i) delay *= 2;
  if (delay < kLongestDelay) ++step_;
  return delay < kLongestDelay ? delay : kLongestDelay;
}

}  // namespace homeport
