// anchor_sleeper RATE... — a process that only wakes up: one thread for each rate,
// each sleeping to an absolute deadline RATE times a second and doing nothing else,
// until it is killed. scripts/bench runs it at the wake rates it measured for a
// program's threads, so that a program's idle processor use reads as a ratio to what
// waking up at those rates costs on this machine.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void wakeAt(double rate) {
  const long step = static_cast<long>(1e9 / rate);
  timespec next{};
  ::clock_gettime(CLOCK_MONOTONIC, &next);
  while (true) {
    next.tv_nsec += step;
    while (next.tv_nsec >= 1000000000L) {
      next.tv_nsec -= 1000000000L;
      ++next.tv_sec;
    }
    ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: anchor_sleeper RATE... (wake-ups a second, one thread each)\n");
    return 2;
  }
  std::vector<double> rates;
  for (int i = 1; i < argc; ++i) {
    const double rate = std::atof(argv[i]);
    // A thread that hardly wakes costs nothing worth a thread of its own.
    if (rate >= 0.1) rates.push_back(rate);
  }
  // Every rate too small to keep: asleep until killed.
  if (rates.empty()) {
    while (true) ::pause();
  }
  // The first rate is the main thread's, as it is the program's.
  for (std::size_t i = 1; i < rates.size(); ++i) std::thread(wakeAt, rates[i]).detach();
  wakeAt(rates[0]);
}
