// The card's timeline, measured: a tune played on a card whose clock runs 5 % off the
// monotonic clock, the live clock paced by it.
#include "sound/card_timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "clock.h"
#include "events/script_player.h"
#include "host.h"
#include "machine.h"
#include "sound.h"
#include "wave_samples.h"

namespace homeport {
namespace {

using testing::zeroCrossings;

constexpr double kAmplitude = 6000.0;

Time ticksToTime(int ticks) { return static_cast<Time>(ticks) * kSoundTick; }

// A live run's two clocks in the test's hands: the program's time, on a live clock
// whose waits are cut in slices as a live host cuts them, and the monotonic clock,
// which moves only while the live clock sleeps and on which a card asks for 256
// samples at a time, its crystal off by `offBy` (0.05: it plays 5 % more samples a
// second than it should).
struct CardRun final : SoundSink, ClockListener {
  explicit CardRun(double offBy, int rate = 44100)
      : rate_(rate), requestEvery_(kRequest * 1e9 / (rate * (1.0 + offBy))) {
    clock.setPace(&card);
    clock.setListener(this);
    machine.addSoundSink(&card);
    machine.addSoundSink(this);
  }
  // The live clock's sleep: the card's requests that come before `until`.
  void sleepUntil(std::int64_t until) {
    while (nextRequest_ <= static_cast<double>(until)) {
      nanos_ = std::max(nanos_, static_cast<std::int64_t>(nextRequest_));
      std::int16_t block[kRequest];
      card.fill(block, kRequest, clock.monotonicNow());
      samples.insert(samples.end(), block, block + kRequest);
      nextRequest_ += requestEvery_;
    }
    nanos_ = std::max(nanos_, until);
  }
  void partStarted(Time start, const SoundPart& part) override { log.push_back({start, part}); }
  void cut(Time at) override { cuts.push_back(at); }
  void stalled(Time at, Time /*by*/) override { stalls.push_back(at); }
  void stepped(Time /*at*/, const WallTime& /*to*/) override {}

  struct LiveSlices final : Host {
    std::optional<Time> nextEventTime(Time now) override { return liveEventTime(nullptr, now); }
    void deliverDue(Machine& /*machine*/) override {}
  };

  static constexpr int kRequest = 256;
  int rate_;
  double requestEvery_;  // in nanoseconds
  double nextRequest_ = 0;
  std::int64_t nanos_ = 0;
  SystemClock clock{std::nullopt, LiveSources{[this] { return nanos_; }, [this](std::int64_t n) { sleepUntil(n); },
                                              [] { return WallTime{2026, 12, 22, 10, 15, 30, 0}; }}};
  CardTimeline card{rate_, kRequest, [this] { return clock.monotonicNow(); }, kAmplitude};
  LiveSlices host;
  Machine machine{clock, host};
  std::vector<std::int16_t> samples;
  struct Logged {
    Time start;
    SoundPart part;
  };
  std::vector<Logged> log;
  std::vector<Time> cuts;
  std::vector<Time> stalls;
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

// Each run of sound whole, to a sample, and each pitch exact, on a card 5 % fast or
// slow; the card's latency and its lead unchanged from the first part to the last.
TEST(CardTimeline, ATunePlaysWholeOnACardFivePercentOff) {
  for (const double offBy : {0.05, -0.05, 0.0}) {
    CardRun run(offBy);
    Sound& sound = run.machine.sound();
    run.machine.waitUntil(kUnitsPerSecond);  // the card has played a while before the tune
    // Beeps in a row, a tune with legato, staccato and rests, a long silence, a tune again.
    for (int i = 0; i < 3; ++i) sound.beep();
    sound.playTune("T140 MN O2 G8 O3 MS C8 MN E16 C16 O2 G8 O3 MS E8 C8 ML C8 E8 G8 MN P8 O4 C4.");
    run.machine.waitUntil(sound.end() + 20 * kUnitsPerSecond);
    sound.playTune("T200 ML O3 C16 D16 E16 F16 G16 A16 B16 O4 C4 MN O1 A2");
    run.machine.waitUntil(sound.end() + kUnitsPerSecond);
    EXPECT_TRUE(run.stalls.empty()) << "card off by " << offBy;

    // The sounding parts as the log has them, joined where one begins exactly as the
    // one before ends: the program's times are a headless run's, the card's its own.
    struct Expected {
      double samples;
      std::vector<const CardRun::Logged*> parts;
    };
    std::vector<Expected> expected;
    const CardRun::Logged* before = nullptr;
    for (const auto& l : run.log) {
      const bool joined = before != nullptr && before->part.hz > 0 && l.part.hz > 0 &&
                          l.start == before->start + ticksToTime(before->part.ticks);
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

// The program's side of the sound is a headless run's whatever the card does: a sink
// beside the card hears the same parts at the same times, and the same cuts, as one
// on the virtual clock for the same calls.
struct Heard {
  Time start;
  int ticks, hz;
  friend bool operator==(const Heard&, const Heard&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << h.start << " " << h.ticks << " " << h.hz;
  }
};

TEST(CardTimeline, TheMachineHearsTheSoundOfAHeadlessRunWhateverTheCard) {
  const auto play = [](Machine& m) {
    Sound& sound = m.sound();
    for (int i = 0; i < 3; ++i) sound.beep();
    sound.playTune("T180 O3 L8 C D E P8 F G");
    for (int i = 0; i < 300; ++i) m.inputRead();
    sound.playTune("MB T120 O4 L16 C D E F G A B O5 C");
    for (int i = 0; i < 400; ++i) m.inputRead();
    m.ctrlBreak();  // inside the background tune: the note cut, the rest dropped
    for (int i = 0; i < 100; ++i) m.inputRead();
    sound.playTune("MF T200 O2 C4 E4");
    m.waitUntil(sound.end());
  };
  const auto heardOf = [](const std::vector<CardRun::Logged>& log) {
    std::vector<Heard> out;
    for (const auto& l : log) out.push_back({l.start, l.part.ticks, l.part.hz});
    return out;
  };

  CardRun headless(0.0);  // its log and cuts only: it hears a virtual machine
  {
    VirtualClock clock(WallTime{2026, 12, 22, 10, 15, 30, 0});
    NullHost host;
    Machine machine(clock, host);
    machine.addSoundSink(&headless);
    play(machine);
  }
  ASSERT_FALSE(headless.cuts.empty());
  for (const double offBy : {0.05, -0.05}) {
    CardRun live(offBy);
    play(live.machine);
    EXPECT_TRUE(live.stalls.empty()) << "card off by " << offBy;
    EXPECT_EQ(heardOf(live.log), heardOf(headless.log)) << "card off by " << offBy;
    EXPECT_EQ(live.cuts, headless.cuts) << "card off by " << offBy;
    EXPECT_GT(live.card.figures().parts, 10) << "the card played nothing";
  }
}

}  // namespace
}  // namespace homeport
