// Sound: the speaker's timeline on the sound clock. One part sounds at a time; a new
// part starts when the one before it runs out, so parts in a row play without a gap.
// Listeners hear of each part as it starts.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "music.h"
#include "timing.h"

namespace homeport {

// The time the sound runs on: the machine's one clock.
class SoundClock {
 public:
  virtual ~SoundClock() = default;
  virtual Time now() = 0;
  // Waits until `t`; false when a Ctrl-Break cut the wait short.
  virtual bool waitUntil(Time t) = 0;
};

// Hears of the sound as it happens: a speaker, a log.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  // A part begins at `start`; hz 0 is silence.
  virtual void partStarted(Time start, const SoundPart& part) = 0;
  // The part sounding is stopped at `at`, before its time.
  virtual void cut(Time /*at*/) {}
};

// Ctrl-Break while a background tune waits for room in its queue: the program ends
// with "*Break" on a new line.
struct BreakEnd {};

class Sound {
 public:
  // Parts that wait in background mode.
  static constexpr std::size_t kQueueLength = 256;

  explicit Sound(SoundClock& clock) : clock_(clock) {}

  // A sink hears every part at the machine's time it starts, live as headless: a
  // sound card keeps its own time, which reaches the program only through the pace of
  // a live clock (clock.h), never through the sound's times.
  void addSink(SoundSink* sink) { sinks_.push_back(sink); }

  // 800 Hz for 128 ticks, always in the foreground.
  void beep();

  // Plays each part of a tune as it is read; a fault in the text raises "Illegal
  // function call" after the parts before it have been played.
  void playTune(std::string_view text);

  // Ctrl-Break at `at`: the part sounding is cut, parts waiting are dropped.
  void ctrlBreak(Time at) { silence(at); }
  // The program ends at `at`: nothing more is heard.
  void stopAll(Time at) { silence(at); }

  // Tells the listeners of the waiting parts whose start has come by `now`.
  void catchUp(Time now);

  // When the last part given so far runs out (or was cut).
  Time end() const { return end_; }
  // Parts given but not yet begun.
  std::size_t waiting() const { return queue_.size(); }

  TuneSettings& settings() { return settings_; }
  const TuneSettings& settings() const { return settings_; }

 private:
  struct Scheduled {
    Time start;
    SoundPart part;
    Time end;
  };

  // Plays a part, in the background or not. In the foreground the call waits
  // until the sound before it has run out and returns once the part has begun; in the
  // background it only waits when the queue is full. A Ctrl-Break in a foreground wait
  // drops the part (false); in a background wait it throws BreakEnd.
  bool playPart(const SoundPart& part, bool background);
  void silence(Time at);

  SoundClock& clock_;
  std::vector<SoundSink*> sinks_;
  TuneSettings settings_;
  std::deque<Scheduled> queue_;  // given, not yet begun, each after the one before
  Time end_ = 0;                 // of the last part given
  Time soundingEnd_ = 0;         // of the last part begun
};

}  // namespace homeport
