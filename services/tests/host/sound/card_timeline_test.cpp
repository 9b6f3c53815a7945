// The card's timeline, measured: a tune played on a card whose clock runs 5 % off the
// machine's.
#include "sound/card_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sound.h"
#include "wave_samples.h"

namespace homeport {
namespace {

using testing::zeroCrossings;

constexpr double kAmplitude = 6000.0;

Time ticksToTime(int ticks) { return static_cast<Time>(ticks) * kSoundTick; }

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
  CardTimeline card;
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

TEST(CardTimeline, ATunePlaysWholeOnACardFivePercentOff) {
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
    const CardTimeline::Figures f = run.card.figures();
    EXPECT_LE(f.latestLatencyMs, 25.0) << "card off by " << offBy;
    EXPECT_NEAR(f.lastLeadMs, f.firstLeadMs, 2.0) << "card off by " << offBy;
  }
}

}  // namespace
}  // namespace homeport
