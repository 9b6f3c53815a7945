// How long a live test waits for what it expects: a deadline that stretches with the
// machine's load, so that on a busy machine (a build beside the tests, the suite's
// own parallel jobs) a test waits as long as the work takes there, while on an idle
// one a fault fails as soon as before. The load is read while the wait goes on, and
// the busiest moment seen sets the deadline: the runnable tasks now, or the last
// minute's load average, over the machine's cores.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace homeport::testing {

// The machine's load over its cores, at least 1 (an idle machine) and at most 4, so
// that a wait that is never met still ends.
inline double loadFactor() {
  double average = 0;
  int running = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    // "0.52 0.58 0.59 3/812 4242": the averages, then runnable / all tasks.
    if (std::fscanf(f, "%lf %*f %*f %d", &average, &running) != 2) running = 0;
    std::fclose(f);
  }
  const long cores = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
  // The runnable count includes the reader itself.
  const double load = std::max(average, static_cast<double>(running - 1));
  return std::clamp(load / static_cast<double>(cores), 1.0, 4.0);
}

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds patience)
      : patience_(patience), start_(std::chrono::steady_clock::now()), factor_(loadFactor()) {}

  // Whether the patience, stretched by the busiest load seen so far, has run out.
  bool passed() {
    const auto now = std::chrono::steady_clock::now();
    if (now - sampled_ > std::chrono::milliseconds(250)) {
      factor_ = std::max(factor_, loadFactor());
      sampled_ = now;
    }
    return now - start_ > std::chrono::duration_cast<std::chrono::milliseconds>(patience_ * factor_);
  }

 private:
  std::chrono::milliseconds patience_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point sampled_ = start_;
  double factor_;
};

// Polls `done` every 20 ms until it holds or `patience`, stretched by the machine's
// load, runs out; whether it held.
inline bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  Deadline deadline(patience);
  while (!done()) {
    if (deadline.passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace homeport::testing
