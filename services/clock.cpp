#include "clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

namespace homeport {

namespace {

constexpr Time kHundredth = kUnitsPerSecond / 100;

std::int64_t systemMonotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Until CLOCK_MONOTONIC reads `nanos`, so that a late wake-up does not carry into the
// next sleep.
void systemSleepUntilNanos(std::int64_t nanos) {
  timespec due{};
  due.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
  due.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}

// The alarm that other threads sound to wake the live clock: one for the process, as
// there is one machine's thread.
int liveAlarm() {
  static const int alarm = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return alarm;
}

Woken systemSleepUntilNanosOrInput(std::int64_t nanos, int fd) {
  while (true) {
    const std::int64_t left = nanos - systemMonotonicNanos();
    if (left <= 0) return Woken::atItsEnd;
    const timespec timeout{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
    pollfd watched[2] = {{liveAlarm(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int ready = ::ppoll(watched, fd >= 0 ? 2 : 1, &timeout, nullptr);
    if (ready < 0 && errno != EINTR) {
      systemSleepUntilNanos(nanos);
      return Woken::atItsEnd;
    }
    if (ready <= 0) continue;
    if (watched[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = ::read(liveAlarm(), &count, sizeof count);
      return Woken::byAlarm;
    }
    if (watched[1].revents != 0) return Woken::byInput;
  }
}

// Hundredths since 1970, to measure how far two readings of the clock lie apart.
std::int64_t hundredthsOf(const WallTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  const std::int64_t seconds = static_cast<std::int64_t>(sys_days{ymd}.time_since_epoch().count()) * 86'400 +
                               (t.hour * 60 + t.minute) * 60 + t.second;
  return seconds * 100 + t.hundredths;
}

}  // namespace

LiveSources systemSources() {
  return {systemMonotonicNanos, systemSleepUntilNanos, localWallTimeNow, systemSleepUntilNanosOrInput};
}

void wakeLiveClock() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(liveAlarm(), &one, sizeof one);
}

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

SystemClock::SystemClock(std::optional<WallTime> start, LiveSources sources)
    : sources_(std::move(sources)),
      startNanos_(sources_.monotonicNanos()),
      wallBase_(start.value_or(sources_.civilNow())) {}

Time SystemClock::monotonicNow() const {
  // 1 ns is 1.193182 units; a long double's 64-bit significand keeps that exact
  // enough for years of running.
  const auto nanos = static_cast<long double>(sources_.monotonicNanos() - startNanos_);
  return static_cast<Time>(nanos * static_cast<long double>(kTimerHz) / 1'000'000.0L);
}

Time SystemClock::dueAt(Time t) const {
  if (pace_ == nullptr) return t;
  return pace_->dueAt(t).value_or(t);
}

std::int64_t SystemClock::nanosAt(Time monotonic) const {
  return startNanos_ +
         static_cast<std::int64_t>(static_cast<long double>(monotonic) * 1'000'000.0L /
                                   static_cast<long double>(kTimerHz)) +
         1;
}

void SystemClock::sleepUntil(Time monotonic) const { sources_.sleepUntilNanos(nanosAt(monotonic)); }

void SystemClock::sleepOrWake(Time due) {
  if (!sources_.sleepUntilNanosOrInput) {
    sleepUntil(due);
    return;
  }
  if (due - kMostAhead > monotonicNow()) sleepUntil(due - kMostAhead);
  // Until the host has taken the input that woke the clock, that input wakes it no more.
  const Woken woken = sources_.sleepUntilNanosOrInput(nanosAt(due), inputCame_ ? -1 : inputFd_);
  if (woken == Woken::byInput) inputCame_ = true;
}

void SystemClock::advanceTo(Time t) {
  if (t <= now_) return;
  const Time due = dueAt(t);
  if (due > monotonicNow()) sleepUntil(due);
  now_ = t;
}

void SystemClock::inputRead() {
  now_ += kUnitsPerMilli;
  const Time monotonic = monotonicNow();
  const std::optional<Time> paced = pace_ != nullptr ? pace_->dueAt(now_) : std::nullopt;
  const Time due = paced.value_or(now_);
  // Sound on the card is a change that goes on.
  if (paced) changedAt_ = now_;
  if (due < monotonic - kMostBehind) {
    const Time at = now_;
    now_ += monotonic - kMostBehind - due;
    if (listener_ != nullptr) listener_->stalled(at, now_ - at);
  } else if (due > monotonic + batch()) {
    sleepOrWake(due);
  }
  if (noticeSteps_ && now_ >= nextLook_) lookAtCivilClock();
}

void SystemClock::lookAtCivilClock() {
  nextLook_ = now_ + kLookEvery;
  // The civil time at the program's time, which may lie a little behind the monotonic
  // clock (up to kMostBehind) or ahead of it (a batch, or a card that plays fast):
  // the program's normal lag is no step.
  const Time ahead = now_ - monotonicNow();
  const WallTime civil = sources_.civilNow();
  const std::int64_t apart = hundredthsOf(civil) + ahead / kHundredth - hundredthsOf(wallTime());
  if (std::llabs(apart) * kHundredth <= kStepOver) return;
  const WallTime to = wallTimeAfter(civil, ahead);
  setWallTime(to);
  if (listener_ != nullptr) listener_->stepped(now_, to);
}

std::chrono::milliseconds liveDrawEvery(const Clock& clock) {
  using namespace std::chrono_literals;
  return clock.behind() > SystemClock::kBehind ? 100ms : kLiveInputEvery;
}

}  // namespace homeport
