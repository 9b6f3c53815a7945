// The panel's two tunes play through the machine's sound without a fault or a gap,
// each string going on from the settings the one before it left.
#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"
#include "tunes.h"

namespace homeport {
namespace {

struct Heard {
  Time start;  // in sound ticks
  int ticks;
  int hz;
  friend bool operator==(const Heard&, const Heard&) = default;
};

struct Ear final : SoundSink {
  void partStarted(Time start, const SoundPart& part) override {
    heard.push_back({start / kSoundTick, part.ticks, part.hz});
  }
  std::vector<Heard> heard;
};

struct Played {
  std::vector<std::size_t> firstOfString;  // index into the parts heard
  Time length = 0;
  Time sounding = 0;
};

template <std::size_t N>
Played play(Machine& machine, const Ear& ear, const std::array<std::string_view, N>& strings) {
  Played p;
  for (std::string_view s : strings) {
    p.firstOfString.push_back(ear.heard.size());
    EXPECT_NO_THROW(machine.sound().playTune(s)) << s;
  }
  for (std::size_t i = 0; i < ear.heard.size(); ++i) {
    const Heard& h = ear.heard[i];
    if (i > 0) {
      EXPECT_EQ(h.start, ear.heard[i - 1].start + ear.heard[i - 1].ticks) << "a gap before part " << i;
    }
    p.length += h.ticks;
    if (h.hz != 0) p.sounding += h.ticks;
  }
  return p;
}

struct TuneFixture : testing::MachineFixture {
  Ear ear;
  TuneFixture() { machine.addSoundSink(&ear); }
};

TEST(Tunes, BedtimeCarriesItsSettingsFromStringToString) {
  TuneFixture f;
  const Played p = play(f.machine, f.ear, tunes::kSnooze);
  const auto& heard = f.ear.heard;
  EXPECT_EQ(p.length, 12736);
  // Staccato carried into the sixth string clips five notes; reset to normal they
  // would sound 45 ticks more.
  EXPECT_EQ(p.sounding, 10345);
  EXPECT_EQ(heard[p.firstOfString[1]], (Heard{heard[p.firstOfString[1]].start, 381, 523}));  // C4. in octave 3
  EXPECT_EQ(heard[p.firstOfString[5]].ticks, 54);                                            // E16 staccato
  EXPECT_EQ(heard[p.firstOfString[5]].hz, 659);
  EXPECT_EQ(heard.back(), (Heard{12736 - 291, 291, 0}));  // the closing rest
  // The last call returned as that rest began.
  EXPECT_EQ(f.clock.now() / kSoundTick, 12736 - 291);
}

TEST(Tunes, WakeupPlaysAtItsOwnTempoThroughout) {
  TuneFixture f;
  const Played p = play(f.machine, f.ear, tunes::kWakeup);
  const auto& heard = f.ear.heard;
  EXPECT_EQ(p.length, 11844);
  EXPECT_EQ(heard.front(), (Heard{0, 108, 392}));  // G8 at tempo 140, octave 2
  EXPECT_EQ(heard[p.firstOfString[3]].hz, 523);    // string 4 picks up after a closing "MN"
  const std::size_t n = heard.size();
  EXPECT_EQ(heard[n - 2].ticks, 326);  // C4. at tempo 140
  EXPECT_EQ(heard[n - 1].ticks, 46);
  EXPECT_EQ(tunes::kWakeup[12].size(), 49U);  // the last string ends in 23 blanks
}

}  // namespace
}  // namespace homeport
