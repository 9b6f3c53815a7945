// The one clock of the machine. Live it follows the host's clocks; headless it is
// virtual and moves only when the machine says so, which makes every run repeatable.
#pragma once

#include "timing.h"

namespace homeport {

class Clock {
 public:
  virtual ~Clock() = default;

  // Time since the program started.
  virtual Time now() const = 0;

  // Moves on to `t` (nothing happens when `t` has passed): a live clock sleeps,
  // the virtual clock jumps.
  virtual void advanceTo(Time t) = 0;

  // One input read: a key poll, an axis-0 sample or a button read. The virtual
  // clock moves 1 ms; a live clock has moved by itself.
  virtual void inputRead() = 0;

  // The operating system clock now.
  virtual WallTime wallTime() const = 0;

  // True when waits jump rather than sleep.
  virtual bool isVirtual() const = 0;
};

// Headless time: starts at a given wall time and moves only by inputRead and advanceTo.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(const WallTime& start) : start_(start) {}
  Time now() const override { return now_; }
  void advanceTo(Time t) override {
    if (t > now_) now_ = t;
  }
  void inputRead() override { now_ += kUnitsPerMilli; }
  WallTime wallTime() const override { return wallTimeAfter(start_, now_); }
  bool isVirtual() const override { return true; }

 private:
  WallTime start_;
  Time now_ = 0;
};

// Live time: the monotonic clock for intervals, the local civil time for the wall.
class SystemClock final : public Clock {
 public:
  SystemClock();
  Time now() const override;
  void advanceTo(Time t) override;
  void inputRead() override {}
  WallTime wallTime() const override;
  bool isVirtual() const override { return false; }

 private:
  std::int64_t startNanos_;
};

// The host's local time now, for a live clock and for a script without a clock line.
WallTime localWallTimeNow();

}  // namespace homeport
