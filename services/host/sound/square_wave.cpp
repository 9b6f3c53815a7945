#include "square_wave.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace homeport {

namespace {

constexpr int kPhases = 512;  // positions of a step between two samples, interpolated
constexpr int kHalf = SquareWave::kTaps / 2;
constexpr std::size_t kRing = 8192;  // a power of two above the largest block and the taps
constexpr std::size_t kBlock = 2048;
// The step's cut-off, as a share of the sample rate, and its window: the Kaiser
// window with this beta keeps its side lobes about 80 dB down, and 64 taps make the
// fall from the cut-off to that depth about 3.5 kHz wide at 44.1 kHz, so it is
// complete by half the sample rate.
constexpr double kCutoff = 0.45;
constexpr double kBeta = 8.0;

double besselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// For each phase f = p / kPhases, the weights that one unit step at sample i + f adds
// to samples i - kHalf + 1 … i + kHalf: a windowed sinc, normalised so that each set
// adds up to exactly one whole step.
using StepTable = std::array<std::array<float, SquareWave::kTaps>, kPhases + 1>;
const StepTable& stepTable() {
  static const auto table = [] {
    auto t = std::make_unique<StepTable>();
    const double norm = besselI0(kBeta);
    for (int p = 0; p <= kPhases; ++p) {
      const double f = static_cast<double>(p) / kPhases;
      std::array<double, SquareWave::kTaps> w{};
      double total = 0.0;
      for (int j = 0; j < SquareWave::kTaps; ++j) {
        const double d = (j - kHalf + 1) - f;
        const double x = 2.0 * kCutoff * d;
        const double sinc = std::abs(x) < 1e-12 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double r = d / kHalf;
        const double window = r * r < 1.0 ? besselI0(kBeta * std::sqrt(1.0 - r * r)) / norm : 0.0;
        w[static_cast<std::size_t>(j)] = sinc * window;
        total += sinc * window;
      }
      for (int j = 0; j < SquareWave::kTaps; ++j) {
        (*t)[static_cast<std::size_t>(p)][static_cast<std::size_t>(j)] =
            static_cast<float>(w[static_cast<std::size_t>(j)] / total);
      }
    }
    return t;
  }();
  return *table;
}

}  // namespace

SquareWave::SquareWave(int sampleRate, double amplitude)
    : sampleRate_(sampleRate), amplitude_(amplitude), ring_(kRing, 0.0) {
  stepTable();
}

Time SquareWave::timeOfSample(std::int64_t n) const {
  return static_cast<Time>(static_cast<WideTime>(n) * kUnitsPerSecond / sampleRate_);
}

Time SquareWave::edgeTime(std::int64_t k) const {
  return edgeAnchor_ + static_cast<Time>(static_cast<WideTime>(k) * kUnitsPerSecond / (2 * edgeHz_));
}

void SquareWave::add(Time start, Time end, int hz) {
  start = std::max(start, drawnUntil_);
  if (hz <= 0 || end <= start) return;
  if (!parts_.empty()) start = std::max(start, parts_.back().end);
  parts_.push_back(Part{start, end, hz});
}

void SquareWave::cut(Time at) {
  at = std::max(at, drawnUntil_);
  while (!parts_.empty() && parts_.back().start >= at) parts_.pop_back();
  if (!parts_.empty() && parts_.back().end > at) parts_.back().end = at;
}

void SquareWave::step(Time at, double change) {
  const WideTime scaled = static_cast<WideTime>(at) * sampleRate_;
  const auto i = static_cast<std::int64_t>(scaled / kUnitsPerSecond);
  const double f =
      static_cast<double>(static_cast<std::int64_t>(scaled % kUnitsPerSecond)) / static_cast<double>(kUnitsPerSecond);
  const double position = f * kPhases;
  const int p = std::min(static_cast<int>(position), kPhases - 1);
  const double a = position - p;
  const auto& below = stepTable()[static_cast<std::size_t>(p)];
  const auto& above = stepTable()[static_cast<std::size_t>(p + 1)];
  const std::int64_t first = i - kHalf + 1;
  for (int j = 0; j < kTaps; ++j) {
    const auto k = static_cast<std::size_t>(j);
    const double weight = (1.0 - a) * below[k] + a * above[k];
    ring_[static_cast<std::size_t>(first + j) & (kRing - 1)] += change * weight;
  }
  busyUntil_ = std::max(busyUntil_, first + kTaps);
}

void SquareWave::drawEdgesUntil(Time until) {
  for (;;) {
    if (level_ == 0) {
      if (parts_.empty() || parts_.front().start >= until) break;
      const Part& p = parts_.front();
      step(p.start, 1.0);
      level_ = 1;
      edgeAnchor_ = p.start;
      edgeHz_ = pendingHz_ = p.hz;
      edgeIndex_ = 1;
      continue;
    }
    const Part& p = parts_.front();
    const Time edge = edgeTime(edgeIndex_);
    if (p.end <= edge) {
      if (p.end >= until) break;
      const Time end = p.end;
      lastEnd_ = end;
      parts_.pop_front();
      if (!parts_.empty() && parts_.front().start == end) {
        pendingHz_ = parts_.front().hz;  // joined: the wave goes on
        continue;
      }
      step(end, -level_);
      level_ = 0;
      continue;
    }
    if (edge >= until) break;
    step(edge, -2.0 * level_);
    level_ = -level_;
    if (pendingHz_ != edgeHz_) {
      edgeAnchor_ = edge;
      edgeHz_ = pendingHz_;
      edgeIndex_ = 1;
    } else {
      ++edgeIndex_;
    }
  }
  drawnUntil_ = std::max(drawnUntil_, until);
}

void SquareWave::render(std::int16_t* out, std::size_t count) {
  while (count > 0) {
    const std::size_t n = std::min(count, kBlock);
    drawEdgesUntil(timeOfSample(next_ + static_cast<std::int64_t>(n) + kHalf));
    for (std::size_t k = 0; k < n; ++k, ++next_) {
      if (next_ >= busyUntil_) {
        // Every step so far is summed: the wave is level, exactly, to the block's end.
        sum_ = level_;
        const double v = std::clamp(std::round(sum_ * amplitude_), -32768.0, 32767.0);
        std::fill(out + k, out + n, static_cast<std::int16_t>(v));
        next_ += static_cast<std::int64_t>(n - k);
        break;
      }
      auto& weight = ring_[static_cast<std::size_t>(next_) & (kRing - 1)];
      sum_ += weight;
      weight = 0.0;
      out[k] = static_cast<std::int16_t>(std::clamp(std::round(sum_ * amplitude_), -32768.0, 32767.0));
    }
    out += n;
    count -= n;
  }
}

}  // namespace homeport
