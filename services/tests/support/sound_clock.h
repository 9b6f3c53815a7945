// The machine's clock as the sound sees it, for the tests of the sound and of what
// listens to it, and the sound's ticks as time.
#pragma once

#include <algorithm>
#include <optional>

#include "sound.h"
#include "timing.h"

namespace homeport::testing {

constexpr Time tick(Time n) { return n * kSoundTick; }

// The machine's clock as the sound sees it: waits jump, and a Ctrl-Break planned
// for a moment inside a wait arrives then and cuts the wait.
class FakeClock final : public SoundClock {
 public:
  Time now() override { return now_; }
  bool waitUntil(Time t) override {
    ++waits;
    if (breakAt && *breakAt < t) {
      now_ = std::max(now_, *breakAt);
      breakAt.reset();
      sound->ctrlBreak(now_);
      return false;
    }
    now_ = std::max(now_, t);
    sound->catchUp(now_);
    return true;
  }
  // The program runs on without a wait, as between passes of its loop.
  void runTo(Time t) {
    now_ = t;
    sound->catchUp(now_);
  }

  Sound* sound = nullptr;
  std::optional<Time> breakAt;
  int waits = 0;

 private:
  Time now_ = 0;
};

}  // namespace homeport::testing
