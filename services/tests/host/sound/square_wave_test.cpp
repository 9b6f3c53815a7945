// The speaker's wave, measured: its spectrum, and its phase across notes.
#include "sound/square_wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "timing.h"
#include "wave_samples.h"

namespace homeport {
namespace {

using testing::zeroCrossings;

constexpr double kAmplitude = 6000.0;

std::vector<std::int16_t> rendered(SquareWave& wave, std::size_t count) {
  std::vector<std::int16_t> out(count);
  wave.render(out.data(), count);
  return out;
}

Time ticksToTime(int ticks) { return static_cast<Time>(ticks) * kSoundTick; }

// The magnitudes of a windowed spectrum (4-term Blackman–Harris, side lobes 92 dB
// down), by a plain radix-2 transform.
std::vector<double> spectrum(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t n) {
  std::vector<std::complex<double>> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n);
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    x[i] = samples[from + i] * w;
  }
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w1 = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k, w *= w1) {
        const auto u = x[i + k];
        const auto v = x[i + k + len / 2] * w;
        x[i + k] = u + v;
        x[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> magnitude(n / 2);
  for (std::size_t k = 0; k < n / 2; ++k) magnitude[k] = std::abs(x[k]);
  return magnitude;
}

// A naive square wave, sampled, puts its harmonics above half the sample rate back
// into the audible range: aliases about 35 dB below a 784 Hz note. Every component that
// is not a harmonic of the note must be 60 dB below it.
TEST(SquareWave, EveryComponentThatIsNoHarmonicIsSixtyDecibelsDown) {
  for (const int rate : {44100, 48000}) {
    for (const int hz : {784, 3136, 4000}) {
      SquareWave wave(rate, kAmplitude);
      wave.add(0, kUnitsPerSecond, hz);
      const auto samples = rendered(wave, static_cast<std::size_t>(rate));
      constexpr std::size_t kN = 16384;
      const auto mag = spectrum(samples, 10000, kN);
      const double binHz = static_cast<double>(rate) / kN;
      const auto fundamentalBin = static_cast<std::size_t>(std::lround(hz / binHz));
      double fundamental = 0;
      for (std::size_t k = fundamentalBin - 3; k <= fundamentalBin + 3; ++k)
        fundamental = std::max(fundamental, mag[k]);
      double worst = 0;
      double worstHz = 0;
      for (std::size_t k = 0; k < mag.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        const double harmonic = std::round(f / hz) * hz;  // the harmonic nearest (0 is DC)
        if (std::abs(f - harmonic) <= 6 * binHz) continue;
        if (mag[k] > worst) {
          worst = mag[k];
          worstHz = f;
        }
      }
      const double db = 20.0 * std::log10(worst / fundamental);
      EXPECT_LT(db, -60.0) << hz << " Hz at " << rate << ": " << worstHz << " Hz at " << db << " dB";
    }
  }
}

// Each note used to start its wave afresh, so two beeps in a row showed a half period
// of 14 samples where they met. Of one frequency the wave runs straight on; a new
// frequency starts at a half-period boundary, so no half period is short. (A crossing
// read between two samples of a band-limited edge is good to about 0.2 samples.)
TEST(SquareWave, JoinedNotesKeepThePhaseAndChangeFrequencyAtAHalfPeriod) {
  constexpr int kRate = 44100;
  struct Case {
    int first, second;
  };
  for (const Case c : {Case{800, 800}, Case{800, 1047}, Case{1047, 523}}) {
    SquareWave wave(kRate, kAmplitude);
    const Time join = ticksToTime(128);
    wave.add(0, join, c.first);
    wave.add(join, 2 * join, c.second);
    const auto samples = rendered(wave, static_cast<std::size_t>(kRate / 2));
    const double joinSample = static_cast<double>(join) * kRate / kUnitsPerSecond;
    const auto crossings = zeroCrossings(samples, 100, static_cast<std::size_t>(2 * joinSample) - 100);
    ASSERT_GT(crossings.size(), 20U);
    const double firstHalf = kRate / (2.0 * c.first);
    const double secondHalf = kRate / (2.0 * c.second);
    bool changed = false;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
      const double half = crossings[i] - crossings[i - 1];
      // A crossing at or before the join belongs to the old frequency; from the first
      // crossing after the join on, the half periods are the new frequency's.
      const bool late = crossings[i - 1] >= joinSample - 0.5;
      if (late && !changed && std::abs(half - secondHalf) < 0.5) changed = true;
      const double want = changed ? secondHalf : firstHalf;
      EXPECT_NEAR(half, want, 0.5) << c.first << " then " << c.second << " Hz, crossing at sample " << crossings[i];
    }
    if (c.first != c.second) {
      EXPECT_TRUE(changed);
    }
  }
}

}  // namespace
}  // namespace homeport
