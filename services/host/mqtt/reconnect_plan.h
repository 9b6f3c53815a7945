// reconnect_plan: when the panel's connection tries the broker again, and what the
// way it keeps losing the broker says. Pure time arithmetic on the times it is told,
// so that whole outages, restarts and twin panels are tested as timelines.
//
// Implemented features:
//   [x] the next try 0.5 s after a loss or a failed try, then 1 s, then every 2 s;
//       back to 0.5 s once a connection has held for 5 s
//   [x] another client holding the panel's id: the broker closes a connection it
//       had accepted less than 5 s before, three times running, each time accepting
//       the next try at once (a broker that restarts or goes away fails a try between)
//   [ ] a broker that closes every connection within 5 s of accepting it, and is back
//       before each next try (a crash loop faster than 0.5 s, or a broker that drops
//       the panel for something it sends), looks the same and is told as another panel
#pragma once

#include <chrono>

namespace homeport {

class ReconnectPlan {
 public:
  using Clock = std::chrono::steady_clock;
  using Delay = std::chrono::milliseconds;

  static constexpr Delay kFirstDelay{500};
  static constexpr Delay kLongestDelay{2000};
  // A connection that lasted this long was no fight over the id, and the broker is
  // steady again.
  static constexpr Clock::duration kHeld = std::chrono::seconds(5);
  static constexpr int kCutsForTakeOver = 3;

  // A try that the broker did not accept: refused, unanswered, failed on the way.
  // Returns the delay before the next.
  Delay tryFailed();
  // The broker accepted the connection at `at`.
  void accepted(Clock::time_point at);
  // The connection accepted last was lost at `at`: closed by the broker itself
  // (`byBroker`, as it closes one that another client with the same id takes over),
  // or through a silence or a fault of the network. Returns the delay before the
  // next try.
  Delay lost(Clock::time_point at, bool byBroker);

  // Whether the losses so far say that another client holds this one's id.
  bool takenOver() const { return cuts_ >= kCutsForTakeOver; }

 private:
  Delay next();

  int step_ = 0;
  Clock::time_point acceptedAt_{};
  int cuts_ = 0;  // connections cut short by the broker in a row, each try accepted
};

}  // namespace homeport
