// The one clock of the machine. Live it follows the host's clocks; headless it is
// virtual and moves only when the machine says so, which makes every run repeatable.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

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

  // One input read: a key poll, an axis-0 sample or a button read. It costs 1 ms on
  // either clock: the virtual clock moves 1 ms, a live one returns no sooner than
  // 1 ms after the read before (sooner only while it catches up).
  virtual void inputRead() = 0;

  // The time of day: the civil time at the start plus the program's time, and the
  // clock's steps since.
  virtual WallTime wallTime() const = 0;

  // True when waits jump rather than sleep.
  virtual bool isVirtual() const = 0;

  // How far the program's time lags behind its pace (the wall clock, or the sound
  // card while it plays), while it catches up; a host then draws less often, so as
  // not to hold it up further.
  virtual Time behind() const { return 0; }

  // Something a person sees or hears has changed (an input carried out, a new
  // picture): a live clock keeps its shortest batch for a while, so that what follows
  // shows within it.
  virtual void changed() {}
  // Live, a sleep also ends when `fd` has something to read (the terminal's keys, the
  // window's display; -1 for none), so that an input is taken at once rather than at
  // the end of the batch; inputCame() says, once, that one did.
  virtual void wakeOnInput(int /*fd*/) {}
  virtual bool inputCame() { return false; }

  // The program's time moves on at once by `by`, as a live program's did when it was
  // held up too long: a recording's stall, played back.
  virtual void skip(Time by) = 0;
  // From now on the civil clock reads `to` at this moment, and runs on with the
  // program's time: a clock step (summer time, a person or NTP setting the clock).
  virtual void setWallTime(const WallTime& to) = 0;
};

// Hears what a live clock learns from the world beyond the program's own reads, so
// that a recording can give it back: each is an event at the program's time it was
// noticed.
class ClockListener {
 public:
  virtual ~ClockListener() = default;
  // At the read that found the program more than kMostBehind behind, at `at`, its
  // time moved on by `by`.
  virtual void stalled(Time at, Time by) = 0;
  // The civil clock was stepped: from `at` on it reads `to`.
  virtual void stepped(Time at, const WallTime& to) = 0;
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
  // The clock shows whole hundredths: the civil time is worked out once for each.
  WallTime wallTime() const override {
    const Time hundredth = (now_ - startAt_) / (kUnitsPerSecond / 100);
    if (hundredth != shownHundredth_) {
      shown_ = wallTimeAfter(start_, now_ - startAt_);
      shownHundredth_ = hundredth;
    }
    return shown_;
  }
  bool isVirtual() const override { return true; }
  void skip(Time by) override { now_ += std::max<Time>(by, 0); }
  void setWallTime(const WallTime& to) override {
    start_ = to;
    startAt_ = now_;
    shownHundredth_ = -1;
  }

 private:
  WallTime start_;
  Time startAt_ = 0;  // the program's time at which the civil clock read start_
  Time now_ = 0;
  mutable Time shownHundredth_ = -1;
  mutable WallTime shown_;
};

// What ended a live clock's sleep.
enum class Woken { atItsEnd, byAlarm, byInput };

// Where a live clock reads the world: the monotonic clock that it sleeps on and the
// local civil time. A run takes the system's own; a test gives its own, to stop the
// world or step its clock at will.
struct LiveSources {
  std::function<std::int64_t()> monotonicNanos;       // CLOCK_MONOTONIC
  std::function<void(std::int64_t)> sleepUntilNanos;  // until monotonicNanos reads this
  std::function<WallTime()> civilNow;                 // the local civil time now
  // As sleepUntilNanos, or sooner: when another thread sounds the alarm
  // (wakeLiveClock) or when the file given (unless -1) has something to read. Without
  // it no sleep is cut short.
  std::function<Woken(std::int64_t, int)> sleepUntilNanosOrInput;
};
LiveSources systemSources();

// Cuts the live clock's sleep short from any thread: a command that another thread
// queued (a console line, a broker's message) is taken at the machine's next read,
// which comes at once.
void wakeLiveClock();

// A pace for a live program's time other than the monotonic clock's: the sound card,
// which plays by a crystal of its own. The program's time is the same either way; only
// the moment it is reached follows the pace.
class ClockPace {
 public:
  virtual ~ClockPace() = default;
  // The monotonic moment (in clock units since the clock's start) by which program
  // time `t` has come, where the pace has a say in it (`t` inside the sound placed on
  // the card); nothing where it has none.
  virtual std::optional<Time> dueAt(Time t) = 0;
};

// Live time: the monotonic clock for intervals, the civil time for the wall.
//
// Input reads keep the pace of the virtual clock, so that a script means the same
// passes live as headless: each read moves the program's time on by 1 ms, and the
// program's time never runs behind its pace by more than kMostBehind nor ahead of it
// by more than a batch (8 ms while things change, 16 ms while nothing does). Ahead,
// the clock sleeps until the pace has caught up; so a few reads run at once and then
// the program sleeps, which it cannot tell from one read a millisecond, since it sees
// only its own time. An input (a key, an event of the display, a command queued by
// another thread) ends the sleep at once, so that the host takes it; the program's
// time is its reads' all the same. Behind (a slow terminal, a long pass),
// reads return at once until the program is back on the pace, so that it makes as
// many passes as headless; one stopped for longer than kMostBehind takes the pace up
// again from where it is, and says so (a stall). A wait moves the program's time on
// exactly to its end, as headless, and sleeps until the pace reaches it. The pace is
// the monotonic clock's, or while sound plays the card's.
//
// The time of day is the civil time at the start plus the program's time, as
// headless; a step of the system's civil clock (summer time, a person or NTP setting
// it) is looked for once a second and taken in at the read that finds it.
class SystemClock;

// How often a live host looks at its input and draws a changed picture: once a batch
// of input reads, which with the batch itself shows a change within one refresh of a
// 60 Hz display; ten times a second while the program is behind its pace. An input
// that wakes the clock is looked at at once.
inline constexpr std::chrono::milliseconds kLiveInputEvery{8};
std::chrono::milliseconds liveDrawEvery(const Clock& clock);

class SystemClock final : public Clock {
 public:
  // The batch while things change; while nothing has for kCalmAfter (no input, no new
  // picture, no sound on the card) it grows to one refresh of a 60 Hz display, so the
  // program wakes half as often.
  static constexpr Time kBatch = 8 * kUnitsPerMilli;
  static constexpr Time kQuietBatch = 16 * kUnitsPerMilli;
  static constexpr Time kCalmAfter = 50 * kUnitsPerMilli;
  // An input cuts a sleep short only while the program is at most this far ahead of
  // its pace: however much input comes, the program never runs further ahead.
  static constexpr Time kMostAhead = 2 * kQuietBatch;
  static constexpr Time kMostBehind = 250 * kUnitsPerMilli;
  // A live host cuts a wait inside a service this often, to look at the world.
  static constexpr Time kSlice = 4 * kUnitsPerMilli;
  // Further behind than this, a live host draws less often, so that drawing does not
  // keep the program behind.
  static constexpr Time kBehind = 20 * kUnitsPerMilli;
  // The civil clock is looked at this often, and a difference of more than kStepOver
  // from the program's time of day is a step.
  static constexpr Time kLookEvery = kUnitsPerSecond;
  static constexpr Time kStepOver = kUnitsPerSecond;

  // The civil clock starts at the local time now, or at `start` (a recording played
  // back live), and runs on with the program's time.
  explicit SystemClock(std::optional<WallTime> start = std::nullopt, LiveSources sources = systemSources());
  // The program's time: moved on by input reads and waits.
  Time now() const override { return now_; }
  void advanceTo(Time t) override;
  void inputRead() override;
  // The civil time at the start plus the program's time, as headless.
  WallTime wallTime() const override { return wallTimeAfter(wallBase_, now_ - wallBaseAt_); }
  bool isVirtual() const override { return false; }
  Time behind() const override { return std::max<Time>(0, monotonicNow() - dueAt(now_)); }
  void skip(Time by) override { now_ += std::max<Time>(by, 0); }
  void setWallTime(const WallTime& to) override {
    wallBase_ = to;
    wallBaseAt_ = now_;
  }
  void changed() override { changedAt_ = now_; }
  void wakeOnInput(int fd) override { inputFd_ = fd; }
  bool inputCame() override { return std::exchange(inputCame_, false); }
  // The batch of input reads that run at once before the program sleeps, now.
  Time batch() const { return now_ - changedAt_ < kCalmAfter ? kBatch : kQuietBatch; }
  // Told of each stall and clock step as it is noticed.
  void setListener(ClockListener* listener) { listener_ = listener; }
  // The pace while sound plays; none is the monotonic clock's alone.
  void setPace(ClockPace* pace) { pace_ = pace; }
  // Off for a recording played back live: its own clock lines step the clock, and a
  // step of this machine's clock is none of its business.
  void noticeSteps(bool on) { noticeSteps_ = on; }

  // The monotonic clock since the start, in the same units; safe from any thread.
  Time monotonicNow() const;

 private:
  // The monotonic moment at which program time `t` comes, by the pace.
  Time dueAt(Time t) const;
  void sleepUntil(Time monotonic) const;
  std::int64_t nanosAt(Time monotonic) const;
  // An input read's sleep until `due`, cut short by an input once the program is no
  // more than kMostAhead ahead.
  void sleepOrWake(Time due);
  void lookAtCivilClock();

  LiveSources sources_;
  std::int64_t startNanos_;
  Time now_ = 0;
  WallTime wallBase_;
  Time wallBaseAt_ = 0;  // the program's time at which the civil clock read wallBase_
  Time nextLook_ = kLookEvery;
  bool noticeSteps_ = true;
  ClockListener* listener_ = nullptr;
  ClockPace* pace_ = nullptr;
  Time changedAt_ = 0;
  int inputFd_ = -1;
  bool inputCame_ = false;
};

// The host's local time now, for a live clock and for a script without a clock line.
WallTime localWallTimeNow();
WallTime localWallTimeAt(std::chrono::system_clock::time_point t);

}  // namespace homeport
