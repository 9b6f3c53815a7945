#include "clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace homeport {

namespace {
std::int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

WallTime localWallTimeNow() {
  const auto now = std::chrono::system_clock::now();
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
  w.hundredths = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceSecond).count() / 10);
  if (w.hundredths < 0) w.hundredths = 0;
  if (w.hundredths > 99) w.hundredths = 99;
  return w;
}

SystemClock::SystemClock() : startNanos_(monotonicNanos()) {}

Time SystemClock::now() const {
  // 1 ns is 1.193182 units; a long double's 64-bit significand keeps that exact
  // enough for years of running.
  const auto nanos = static_cast<long double>(monotonicNanos() - startNanos_);
  return static_cast<Time>(nanos * static_cast<long double>(kTimerHz) / 1'000'000.0L);
}

void SystemClock::advanceTo(Time t) {
  const Time left = t - now();
  if (left <= 0) return;
  const auto nanos = static_cast<std::int64_t>(static_cast<long double>(left) * 1'000'000.0L /
                                               static_cast<long double>(kTimerHz));
  std::this_thread::sleep_for(std::chrono::nanoseconds(nanos));
}

WallTime SystemClock::wallTime() const { return localWallTimeNow(); }

}  // namespace homeport
