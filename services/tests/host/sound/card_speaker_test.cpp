// The speaker's samples, measured: the wave's spectrum, its phase across notes, and
// a tune played on a card whose clock runs 5 % off the machine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "sound.h"
#include "sound/card_speaker.h"
#include "sound/sound_card.h"
#include "sound/square_wave.h"
#include "sound/volume_knob.h"
#include "sound/wav_writer.h"

namespace homeport {
namespace {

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

// Where the wave crosses zero, in fractional samples, between two sample indices.
std::vector<double> zeroCrossings(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  std::vector<double> at;
  for (std::size_t i = from; i + 1 < to; ++i) {
    if ((s[i] < 0) != (s[i + 1] < 0)) {
      at.push_back(static_cast<double>(i) + static_cast<double>(s[i]) / (s[i] - s[i + 1]));
    }
  }
  return at;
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

// --- a tune on a card that runs off the machine's clock ------------------------------

// The machine's clock and a card that asks for 256 samples at a time, its clock off
// by `offBy` (0.05: it plays 5 % more samples a second than it should).
struct CardRun final : SoundClock, SoundSink {
  CardRun(double offBy, int rate = 44100) : rate_(rate), card(rate, kRequest, 0, kAmplitude) {
    requestEvery_ = static_cast<double>(kRequest) * kUnitsPerSecond / (rate * (1.0 + offBy));
  }
  Time now() override { return now_; }
  bool waitUntil(Time t) override {
    while (nextRequest_ <= static_cast<double>(t)) {
      now_ = std::max(now_, static_cast<Time>(nextRequest_));
      std::int16_t block[kRequest];
      card.fill(block, kRequest, now_);
      samples.insert(samples.end(), block, block + kRequest);
      nextRequest_ += requestEvery_;
    }
    now_ = std::max(now_, t);
    return true;
  }
  void partStarted(Time start, const SoundPart& part) override { log.push_back({start, part}); }

  static constexpr int kRequest = 256;
  int rate_;
  double requestEvery_;
  double nextRequest_ = 0;
  Time now_ = 0;
  CardSpeaker card;
  std::vector<std::int16_t> samples;
  struct Logged {
    Time start;
    SoundPart part;
  };
  std::vector<Logged> log;
};

// Runs of sound in the samples: from the first sample above half the amplitude to the
// last, in fractional samples where the band-limited steps cross half way.
struct Run {
  double begin, end;
};
std::vector<Run> soundingRuns(const std::vector<std::int16_t>& s) {
  std::vector<Run> runs;
  const double half = kAmplitude / 2;
  std::size_t i = 0;
  while (i + 1 < s.size()) {
    if (std::abs(s[i + 1]) < half || std::abs(s[i]) >= half) {
      ++i;
      continue;
    }
    const double begin = static_cast<double>(i) + (half - std::abs(s[i])) / (std::abs(s[i + 1]) - std::abs(s[i]));
    // A run goes on across the wave's own zero crossings (a sample or two low) and ends
    // at the first stretch of silence.
    std::size_t last = i + 1;
    for (std::size_t j = i + 1; j < s.size() && j < last + 8; ++j) {
      if (std::abs(s[j]) >= half) last = j;
    }
    const double end =
        static_cast<double>(last) + (std::abs(s[last]) - half) / (std::abs(s[last]) - std::abs(s[last + 1]));
    runs.push_back({begin, end});
    i = last + 1;
  }
  return runs;
}

TEST(CardSpeaker, ATunePlaysWholeOnACardFivePercentOff) {
  for (const double offBy : {0.05, -0.05, 0.0}) {
    CardRun run(offBy);
    Sound sound(run);
    sound.setPacer(&run.card);
    sound.addSink(&run);
    run.waitUntil(kUnitsPerSecond);  // the card has played a while before the tune
    // Beeps in a row, a tune with legato, staccato and rests, a long silence, a tune again.
    for (int i = 0; i < 3; ++i) sound.beep();
    sound.playTune("T140 MN O2 G8 O3 MS C8 MN E16 C16 O2 G8 O3 MS E8 C8 ML C8 E8 G8 MN P8 O4 C4.");
    run.waitUntil(sound.end() + 20 * kUnitsPerSecond);
    sound.playTune("T200 ML O3 C16 D16 E16 F16 G16 A16 B16 O4 C4 MN O1 A2");
    run.waitUntil(sound.end() + kUnitsPerSecond);

    // The sounding parts as the log has them, joined where one follows the other at
    // once. The machine's times follow the card now, so a part that follows at once
    // begins within 5 % of the length of the one before.
    struct Expected {
      double samples;
      std::vector<const CardRun::Logged*> parts;
    };
    std::vector<Expected> expected;
    const CardRun::Logged* before = nullptr;
    for (const auto& l : run.log) {
      const bool joined =
          before != nullptr && before->part.hz > 0 && l.part.hz > 0 &&
          static_cast<double>(l.start - before->start) <= static_cast<double>(ticksToTime(before->part.ticks)) * 1.06;
      before = &l;
      if (l.part.hz == 0) continue;
      const double length = static_cast<double>(l.part.ticks) * 2048.0 * run.rate_ / kTimerHz;
      if (joined) {
        expected.back().samples += length;
        expected.back().parts.push_back(&l);
      } else {
        expected.push_back({length, {&l}});
      }
    }
    const auto runs = soundingRuns(run.samples);
    ASSERT_EQ(runs.size(), expected.size()) << "card off by " << offBy;
    for (std::size_t r = 0; r < runs.size(); ++r) {
      EXPECT_NEAR(runs[r].end - runs[r].begin, expected[r].samples, 1.0) << "run " << r << ", card off by " << offBy;
      // Each part's pitch, from the zero crossings of its middle.
      double at = runs[r].begin;
      for (const auto* part : expected[r].parts) {
        const double length = static_cast<double>(part->part.ticks) * 2048.0 * run.rate_ / kTimerHz;
        const auto crossings = zeroCrossings(run.samples, static_cast<std::size_t>(at + length * 0.15),
                                             static_cast<std::size_t>(at + length * 0.85));
        ASSERT_GE(crossings.size(), 3U);
        const double hz =
            (static_cast<double>(crossings.size()) - 1.0) / 2.0 * run.rate_ / (crossings.back() - crossings.front());
        EXPECT_NEAR(hz, part->part.hz, part->part.hz * 0.001) << "run " << r << ", card off by " << offBy;
        at += length;
      }
    }
    const CardSpeaker::Figures f = run.card.figures();
    EXPECT_LE(f.latestLatencyMs, 25.0) << "card off by " << offBy;
    EXPECT_NEAR(f.lastLeadMs, f.firstLeadMs, 2.0) << "card off by " << offBy;
  }
}

// --- the volume keys ----------------------------------------------------------------

struct Knob final : VolumeKnob {
  int changeVolume(int by) override { return volume = std::clamp(volume + by, 0, 100); }
  bool toggleMute() override { return muted = !muted; }
  int volume = 50;
  bool muted = false;
};

TEST(VolumeKeys, CtrlF8ToF10TurnTheKnobAndEveryOtherKeyIsTheProgramsOwn) {
  Knob knob;
  struct Case {
    std::string key;  // as the PC keyboard gives it
    std::optional<std::string> said;
  };
  const Case cases[] = {
      {std::string{'\0', 103}, "volume 60 of 100"},                     // Ctrl+F10
      {std::string{'\0', 102}, "volume 50 of 100"},                     // Ctrl+F9
      {std::string{'\0', 101}, "sound muted (Ctrl+F8 gives it back)"},  // Ctrl+F8
      {std::string{'\0', 101}, "sound back"},
      {std::string{'\0', 68}, std::nullopt},   // F10 alone
      {std::string{'\0', 104}, std::nullopt},  // Alt+F1
      {"q", std::nullopt},
      {std::string(1, '\x1d'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(turnVolume(c.key, &knob), c.said) << static_cast<int>(c.key.back());
  for (int i = 0; i < 8; ++i) turnVolume(std::string{'\0', 103}, &knob);
  EXPECT_EQ(knob.volume, 100);
  EXPECT_EQ(turnVolume(std::string{'\0', 103}, nullptr), "no sound device: no volume to turn");
}

// --- the WAV file --------------------------------------------------------------------

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t at32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The file is written as the run goes, and one that reaches the format's limit ends
// there with a header that counts exactly what it holds.
TEST(WavWriter, WritesAsItGoesAndEndsCleanlyAtTheLimit) {
  const std::string path = (std::filesystem::temp_directory_path() / "homeport-wav-limit.wav").string();
  for (const bool limited : {false, true}) {
    std::string error, notice;
    auto wav = WavWriter::open(path, kDefaultVolume, error);
    ASSERT_TRUE(wav) << error;
    if (limited) wav->setLimitForTest(20000);
    Time t = 0;
    for (int i = 0; i < 40; ++i) {
      wav->partStarted(t, SoundPart{800, 128});
      t += ticksToTime(128);
      wav->partStarted(t, SoundPart{0, 200});
      t += ticksToTime(200);
    }
    // Written as it goes: all but the last few parts are in the file already.
    if (!limited) {
      EXPECT_GT(std::filesystem::file_size(path), 400000U);
    }
    ASSERT_TRUE(wav->finish(error, notice)) << error;
    const auto bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 44U);
    EXPECT_EQ(at32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(at32(bytes, 40), bytes.size() - 44);
    if (limited) {
      EXPECT_EQ(bytes.size(), 44U + 20000U);
      EXPECT_NE(notice.find("no more than"), std::string::npos) << notice;
    } else {
      EXPECT_EQ(notice, "");
      const auto want = static_cast<std::size_t>(static_cast<double>(t - ticksToTime(200)) * 44100 / kUnitsPerSecond);
      EXPECT_NEAR(static_cast<double>(bytes.size() - 44) / 2, static_cast<double>(want), 40.0);
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace homeport
