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
// second than it should). The card rests as the sound card does: it stops asking
// when the timeline may rest, and asks again kWakeNanos after a part woke it (SDL's
// disk and dummy drivers take 0.2–0.7 ms from opening to the first request).
struct CardRun final : SoundSink, ClockListener {
  static constexpr std::int64_t kWakeNanos = 700'000;

  explicit CardRun(double offBy, int rate = 44100)
      : rate_(rate), requestEvery_(kRequest * 1e9 / (rate * (1.0 + offBy))) {
    clock.setPace(&card);
    clock.setListener(this);
    machine.addSoundSink(&card);
    machine.addSoundSink(this);
  }
  // The live clock's sleep: the card's requests that come before `until`.
  void sleepUntil(std::int64_t until) {
    if (card.takeWakeUp()) {
      // A part started while the card rested: it asks again, a little after.
      wakes.push_back(samples.size());
      nextRequest_ = static_cast<double>(nanos_ + kWakeNanos);
    }
    while (!card.resting() && nextRequest_ <= static_cast<double>(until)) {
      nanos_ = std::max(nanos_, static_cast<std::int64_t>(nextRequest_));
      std::int16_t block[kRequest];
      card.fill(block, kRequest, clock.monotonicNow());
      samples.insert(samples.end(), block, block + kRequest);
      nextRequest_ += requestEvery_;
      if (card.mayRest()) {
        card.rest();
        rests.push_back(samples.size());
      }
    }
    nanos_ = std::max(nanos_, until);
  }
  std::vector<std::size_t> rests;  // the samples played when the card rested
  std::vector<std::size_t> wakes;  // and when it was woken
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
  SystemClock clock{std::nullopt, LiveSources{[this] { return nanos_; },
                                              [this](std::int64_t n) { sleepUntil(n); },
                                              [] { return WallTime{2026, 12, 22, 10, 15, 30, 0}; },
                                              {}}};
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
    // The long silence rested the card, and the second tune woke it.
    EXPECT_EQ(run.rests.size(), 1U) << "card off by " << offBy;
    EXPECT_EQ(run.wakes.size(), 1U) << "card off by " << offBy;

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

// When the card may rest: a second and a half of silence in the card's time past the
// last sound placed, with nothing placed ahead; a resting card paces nothing and takes
// nothing from the timeline, and a part wakes it once.
TEST(CardTimeline, RestsAfterASecondAndAHalfOfSilenceAndAPartWakesIt) {
  constexpr int kRate = 44100;
  Time mono = 0;
  CardTimeline card(
      kRate, 256, [&mono] { return mono; }, kAmplitude);
  std::vector<std::int16_t> heard;
  // The card's requests, one every 256 samples of its own, until the monotonic `until`.
  const auto playUntil = [&](Time until) {
    while (mono < until) {
      std::int16_t block[256];
      card.fill(block, 256, mono);
      heard.insert(heard.end(), block, block + 256);
      mono += 256 * kUnitsPerSecond / kRate;
    }
  };
  const Time rest = CardTimeline::kRestAfter;
  const Time beep = ticksToTime(128);

  playUntil(rest - 50 * kUnitsPerMilli);
  EXPECT_FALSE(card.mayRest()) << "silence since the start, less than the rest";
  playUntil(rest + 10 * kUnitsPerMilli);
  EXPECT_TRUE(card.mayRest()) << "silence since the start, a rest's worth";

  const Time start = 10 * kUnitsPerSecond;  // the program's time: the card's is its own
  card.partStarted(start, SoundPart{800, 128});
  EXPECT_FALSE(card.takeWakeUp()) << "a card that asks needs no waking";
  EXPECT_FALSE(card.mayRest()) << "a part placed ahead";
  const Time beepEnds = mono + card.lead() + beep;
  playUntil(beepEnds + rest - 50 * kUnitsPerMilli);
  EXPECT_FALSE(card.mayRest()) << "less than a rest's silence after the beep";
  playUntil(beepEnds + rest + 10 * kUnitsPerMilli);
  EXPECT_TRUE(card.mayRest()) << "a rest's silence after the beep";

  card.rest();
  EXPECT_TRUE(card.resting());
  EXPECT_FALSE(card.mayRest()) << "already resting";
  EXPECT_FALSE(card.dueAt(start + beep + kUnitsPerSecond)) << "a resting card paces nothing";
  std::int16_t block[256];
  std::fill_n(block, 256, std::int16_t{1});
  card.fill(block, 256, mono);  // a closing device's last request
  EXPECT_TRUE(std::all_of(block, block + 256, [](std::int16_t v) { return v == 0; }));

  // Ten seconds on, a part: the card is woken once, and the part is due at once.
  mono += 10 * kUnitsPerSecond;
  const Time wokenAt = mono;
  const Time second = start + 20 * kUnitsPerSecond;
  card.partStarted(second, SoundPart{800, 128});
  EXPECT_FALSE(card.resting());
  EXPECT_TRUE(card.takeWakeUp());
  EXPECT_FALSE(card.takeWakeUp()) << "woken once";
  ASSERT_TRUE(card.dueAt(second));
  EXPECT_NEAR(static_cast<double>(*card.dueAt(second)), static_cast<double>(wokenAt), 2.0);
}

// A part after a rest begins exactly the card's lead after the moment it woke the card,
// counted in the card's samples from where its requests begin again, whole, and within
// the latency of any other part.
TEST(CardTimeline, APartAfterARestBeginsItsLeadAfterItWokeTheCard) {
  CardRun run(0.0);
  Sound& sound = run.machine.sound();
  sound.beep();
  run.machine.waitUntil(sound.end() + 5 * kUnitsPerSecond);
  ASSERT_EQ(run.rests.size(), 1U);
  const std::size_t restedAt = run.rests[0];
  const Time beepAt = run.clock.now();
  sound.beep();
  run.machine.waitUntil(sound.end() + kUnitsPerSecond);
  EXPECT_TRUE(run.stalls.empty());
  ASSERT_EQ(run.wakes.size(), 1U);
  EXPECT_EQ(run.wakes[0], restedAt) << "the card asked while it rested";

  const auto runs = soundingRuns(run.samples);
  ASSERT_EQ(runs.size(), 2U);
  const double leadSamples = static_cast<double>(run.card.lead()) * run.rate_ / static_cast<double>(kUnitsPerSecond);
  EXPECT_NEAR(runs[1].begin - static_cast<double>(restedAt), leadSamples, 1.0);
  EXPECT_NEAR(runs[1].end - runs[1].begin, 128 * 2048.0 * run.rate_ / kTimerHz, 1.0);
  // The beep's program time is a headless run's, and the wall paced the rest.
  ASSERT_EQ(run.log.size(), 2U);
  EXPECT_EQ(run.log[1].start, beepAt);
  EXPECT_LE(run.card.figures().latestLatencyMs, 25.0);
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
