#include "sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "clock.h"
#include "device_services.h"
#include "errors.h"
#include "host.h"
#include "machine.h"
#include "sound_clock.h"

namespace homeport {
namespace {

using testing::FakeClock;
using testing::tick;

// A part as a listener heard it: start in sound ticks, length, frequency.
struct Heard {
  Time start;
  int ticks;
  int hz;
  friend bool operator==(const Heard&, const Heard&) = default;
  friend std::ostream& operator<<(std::ostream& os, const Heard& h) {
    return os << h.start << " " << h.ticks << " " << h.hz;
  }
};

struct Recorder final : SoundSink {
  void partStarted(Time start, const SoundPart& part) override {
    EXPECT_EQ(start % kSoundTick, 0) << "a part off the tick grid";
    heard.push_back({start / kSoundTick, part.ticks, part.hz});
  }
  void cut(Time at) override { cuts.push_back(at / kSoundTick); }
  std::vector<Heard> heard;
  std::vector<Time> cuts;
};

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() {
    clock.sound = &sound;
    sound.addSink(&ear);
  }
  int playError(std::string_view tune) {
    try {
      sound.playTune(tune);
    } catch (const ServiceError& e) {
      return e.code();
    }
    return 0;
  }

  FakeClock clock;
  Sound sound{clock};
  Recorder ear;
};

TEST_F(SoundTest, FiveBeepsAreOneToneAndTheFifthCallReturnsAsItBegins) {
  std::vector<Time> returns;
  for (int i = 0; i < 5; ++i) {
    sound.beep();
    returns.push_back(clock.now() / kSoundTick);
  }
  EXPECT_EQ(returns, (std::vector<Time>{0, 128, 256, 384, 512}));
  EXPECT_EQ(ear.heard,
            (std::vector<Heard>{{0, 128, 800}, {128, 128, 800}, {256, 128, 800}, {384, 128, 800}, {512, 128, 800}}));
  EXPECT_NEAR(static_cast<double>(tick(512)) / static_cast<double>(kUnitsPerSecond), 0.88, 0.005);
  EXPECT_EQ(sound.end(), tick(640));
}

TEST_F(SoundTest, ANoteWaitsOnlyWhileTheOneBeforeItSounds) {
  sound.beep();
  clock.runTo(tick(50));
  sound.beep();  // the first still sounds
  EXPECT_EQ(clock.now(), tick(128));
  clock.runTo(tick(300));
  const int waits = clock.waits;
  sound.beep();  // the speaker fell silent at 256
  EXPECT_EQ(clock.waits, waits);
  EXPECT_EQ(clock.now(), tick(300));
  EXPECT_EQ(ear.heard, (std::vector<Heard>{{0, 128, 800}, {128, 128, 800}, {300, 128, 800}}));
}

TEST_F(SoundTest, ATuneSplitOverCallsSoundsAsOne) {
  sound.playTune("T120 O3 C4");
  // The call returns as its last part, the silence of C, begins.
  EXPECT_EQ(clock.now(), tick(254));
  sound.playTune("E4 G4");
  EXPECT_EQ(clock.now(), tick(834));
  EXPECT_EQ(ear.heard, (std::vector<Heard>{
                           {0, 254, 523}, {254, 36, 0}, {290, 254, 659}, {544, 36, 0}, {580, 254, 784}, {834, 36, 0}}));
}

TEST_F(SoundTest, AFaultComesAfterTheNotesBeforeItHaveSounded) {
  EXPECT_EQ(playError("C D Q E"), err::kIllegalFunctionCall);
  EXPECT_EQ(ear.heard, (std::vector<Heard>{{0, 254, 1047}, {254, 36, 0}, {290, 254, 1175}, {544, 36, 0}}));
}

TEST_F(SoundTest, BreakCutsTheNoteAndDropsTheWaitingOneAndTheTuneGoesOn) {
  clock.breakAt = tick(100);
  sound.playTune("C4 D4 E4");
  EXPECT_EQ(ear.cuts, (std::vector<Time>{100}));
  // The silence of C was waiting and is gone; D starts at the break.
  EXPECT_EQ(ear.heard,
            (std::vector<Heard>{{0, 254, 1047}, {100, 254, 1175}, {354, 36, 0}, {390, 254, 1319}, {644, 36, 0}}));
}

TEST_F(SoundTest, BreakInTheSilenceOfANoteDropsTheWholeNextNote) {
  clock.breakAt = tick(262);  // in the 36-tick silence after C
  sound.playTune("C4 D4 E4");
  EXPECT_EQ(ear.cuts, (std::vector<Time>{262}));
  // D was waiting, its sound and its silence; E follows at once.
  EXPECT_EQ(ear.heard, (std::vector<Heard>{{0, 254, 1047}, {254, 36, 0}, {262, 254, 1319}, {516, 36, 0}}));
}

TEST_F(SoundTest, BreakBetweenCallsSilencesTheSpeakerAtOnce) {
  sound.beep();
  clock.runTo(tick(50));
  sound.ctrlBreak(clock.now());
  clock.runTo(tick(60));
  sound.beep();
  EXPECT_EQ(clock.now(), tick(60));  // nothing left to wait for
  EXPECT_EQ(ear.cuts, (std::vector<Time>{50}));
  EXPECT_EQ(ear.heard, (std::vector<Heard>{{0, 128, 800}, {60, 128, 800}}));
  // A break with nothing sounding cuts nothing.
  clock.runTo(tick(500));
  sound.ctrlBreak(clock.now());
  EXPECT_EQ(ear.cuts.size(), 1U);
}

// Legato at the top tempo: one part of 8 ticks per note.
constexpr const char* kShortNotes = "MB ML T255 L64";

TEST_F(SoundTest, BackgroundPartsWaitInTheQueueUntilTheirTimeComes) {
  sound.playTune(kShortNotes);
  sound.playTune(std::string(258, 'C'));
  // The first sounds, 256 wait, and the last call waited for room until the second began.
  EXPECT_EQ(clock.now(), tick(8));
  EXPECT_EQ(sound.waiting(), Sound::kQueueLength);
  EXPECT_EQ(ear.heard.size(), 2U);

  clock.runTo(tick(2056));
  ASSERT_EQ(ear.heard.size(), 258U);
  for (std::size_t i = 0; i < ear.heard.size(); ++i) EXPECT_EQ(ear.heard[i], (Heard{Time(8 * i), 8, 1047}));
  EXPECT_EQ(sound.waiting(), 0U);
}

TEST_F(SoundTest, ForegroundNoteWaitsForTheBackgroundQueue) {
  sound.playTune(kShortNotes);
  sound.playTune("C C C");
  EXPECT_EQ(clock.now(), 0);
  sound.playTune("MF D");
  EXPECT_EQ(clock.now(), tick(24));
  EXPECT_EQ(ear.heard.back(), (Heard{24, 8, 1175}));
}

TEST_F(SoundTest, BreakDropsTheBackgroundQueue) {
  sound.playTune(kShortNotes);
  sound.playTune("CCCC");
  clock.runTo(tick(4));
  sound.ctrlBreak(clock.now());
  clock.runTo(tick(100));
  EXPECT_EQ(ear.heard, (std::vector<Heard>{{0, 8, 1047}}));
  EXPECT_EQ(ear.cuts, (std::vector<Time>{4}));
  sound.playTune("D");
  EXPECT_EQ(ear.heard.back(), (Heard{100, 8, 1175}));
}

TEST_F(SoundTest, BreakWhileWaitingForRoomEndsTheProgram) {
  sound.playTune(kShortNotes);
  clock.breakAt = tick(5);
  EXPECT_THROW(sound.playTune(std::string(300, 'C')), BreakEnd);
  EXPECT_EQ(ear.heard, (std::vector<Heard>{{0, 8, 1047}}));
  EXPECT_EQ(sound.waiting(), 0U);
}

TEST_F(SoundTest, StopAllSilencesEverything) {
  sound.playTune(kShortNotes);
  sound.playTune("CDE");
  sound.stopAll(tick(3));
  clock.runTo(tick(100));
  EXPECT_EQ(ear.heard.size(), 1U);
  EXPECT_EQ(ear.cuts, (std::vector<Time>{3}));
}

// An outside with one Ctrl-Break at a set time.
class BreakHost final : public Host {
 public:
  explicit BreakHost(Time at) : at_(at) {}
  std::optional<Time> nextEventTime(Time /*now*/) override { return done_ ? std::nullopt : std::optional<Time>(at_); }
  void deliverDue(Machine& machine) override {
    if (!done_ && machine.clock().now() >= at_) {
      done_ = true;
      machine.ctrlBreak();
    }
  }

 private:
  Time at_;
  bool done_ = false;
};

TEST(MachineSound, WaitsRunOnTheMachineClockAndABreakReachesTheSound) {
  VirtualClock clock(WallTime{});
  BreakHost host(tick(300));
  Machine machine(clock, host);
  Recorder ear;
  machine.addSoundSink(&ear);
  DeviceServices devices(machine);

  for (int i = 0; i < 3; ++i) devices.beep();
  EXPECT_EQ(clock.now(), tick(256));
  // The break comes while C waits for the third beep: the beep is cut, C is dropped
  // with its silence, and the tune goes on with D.
  devices.playTune("C D");
  EXPECT_EQ(ear.cuts, (std::vector<Time>{300}));
  EXPECT_EQ(std::vector<Heard>(ear.heard.begin() + 3, ear.heard.end()),
            (std::vector<Heard>{{300, 254, 1175}, {554, 36, 0}}));
  EXPECT_EQ(machine.keyboard().poll(), "\x03");

  // Background parts are heard once an input read finds their start has come.
  devices.playTune("MB ML T255 L64 D D");
  clock.advanceTo(tick(700));
  EXPECT_EQ(ear.heard.size(), 5U);
  machine.inputRead();
  ASSERT_EQ(ear.heard.size(), 7U);
  EXPECT_EQ(ear.heard.back(), (Heard{598, 8, 1175}));
}

}  // namespace
}  // namespace homeport
