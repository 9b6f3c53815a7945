#include "sound.h"

#include <algorithm>

namespace homeport {

namespace {
constexpr SoundPart kBeep{800, 128};
}  // namespace

void Sound::beep() { playPart(kBeep, false); }

void Sound::playTune(std::string_view text) {
  TuneReader reader(text, settings_);
  // A break drops the note that was waiting, sound and silence; the tune goes on
  // with the note after it.
  while (const auto part = reader.next()) {
    if (!playPart(*part, settings_.background)) reader.dropRestOfNote();
  }
}

bool Sound::playPart(const SoundPart& part, bool background) {
  const Time called = clock_.now();
  catchUp(called);
  if (!background) {
    // A break in this wait silences everything, the part that waits included.
    while (end_ > clock_.now()) {
      if (!clock_.waitUntil(end_)) return false;
    }
  } else {
    while (queue_.size() >= kQueueLength) {
      if (!clock_.waitUntil(queue_.front().start)) throw BreakEnd{};
      catchUp(clock_.now());
    }
  }
  // A part that was waiting starts the moment the one before it ends, however late
  // the wait came back: the speaker is never switched off between them.
  const Time start = std::max(called, end_);
  const Time end = start + part.ticks * kSoundTick;
  queue_.push_back(Scheduled{start, part, end});
  end_ = end;
  catchUp(clock_.now());
  return true;
}

void Sound::catchUp(Time now) {
  while (!queue_.empty() && queue_.front().start <= now) {
    const Scheduled next = queue_.front();
    queue_.pop_front();
    soundingEnd_ = next.end;
    for (SoundSink* sink : sinks_) sink->partStarted(next.start, next.part);
  }
}

void Sound::silence(Time at) {
  catchUp(at);
  queue_.clear();
  end_ = soundingEnd_;
  if (end_ <= at) return;
  end_ = soundingEnd_ = at;
  for (SoundSink* sink : sinks_) sink->cut(at);
}

}  // namespace homeport
