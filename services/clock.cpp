#include "clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace homeport {

namespace {
// CLOCK_MONOTONIC, the clock that the waits sleep on.
std::int64_t monotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

WallTime localWallTimeNow() { return localWallTimeAt(std::chrono::system_clock::now()); }

WallTime localWallTimeAt(std::chrono::system_clock::time_point now) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto sinceSecond = now - std::chrono::system_clock::from_time_t(secs);
  WallTime w;
  w.year = local.tm_year + 1900;
  w.month = local.tm_mon + 1;
  w.day = local.tm_mday;
  w.hour = local.tm_hour;
  w.minute = local.tm_min;
  w.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second shows as :59
  w.hundredths = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10);
  if (w.hundredths < 0) w.hundredths = 0;
  if (w.hundredths > 99) w.hundredths = 99;
  if (w.year > kLastWallTime.year) return kLastWallTime;
  return w;
}

SystemClock::SystemClock(std::optional<WallTime> start)
    : startNanos_(monotonicNanos()), wallBase_(start.value_or(localWallTimeNow())) {}

Time SystemClock::monotonicNow() const {
  // 1 ns is 1.193182 units; a long double's 64-bit significand keeps that exact
  // enough for years of running.
  const auto nanos = static_cast<long double>(monotonicNanos() - startNanos_);
  return static_cast<Time>(nanos * static_cast<long double>(kTimerHz) / 1'000'000.0L);
}

void SystemClock::sleepUntil(Time t) const {
  // Until the monotonic clock reads `t`, so that a late wake-up does not carry into
  // the next sleep.
  const auto nanos =
      startNanos_ +
      static_cast<std::int64_t>(static_cast<long double>(t) * 1'000'000.0L / static_cast<long double>(kTimerHz)) + 1;
  timespec due{};
  due.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
  due.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}

void SystemClock::advanceTo(Time t) {
  if (t <= now_) return;
  if (t > monotonicNow()) sleepUntil(t);
  now_ = t;
}

void SystemClock::inputRead() {
  now_ += kUnitsPerMilli;
  const Time monotonic = monotonicNow();
  if (now_ < monotonic - kMostBehind) {
    const Time at = now_;
    now_ = monotonic - kMostBehind;
    if (listener_ != nullptr) listener_->stalled(at, now_ - at);
  } else if (now_ > monotonic + kBatch) {
    sleepUntil(now_);
  }
}

std::chrono::milliseconds liveDrawEvery(const Clock& clock) {
  using namespace std::chrono_literals;
  return clock.behind() > SystemClock::kBehind ? 100ms : kLiveInputEvery;
}

}  // namespace homeport
