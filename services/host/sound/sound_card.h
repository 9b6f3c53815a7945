// sound_card: the speaker's square wave on the sound card, through SDL's audio device,
// kept in step with the machine by card_timeline.h.
//
// Implemented features:
//   [x] the SDL audio device, 256 samples a request, locked to the machine's sound
//       by card_timeline.h: a part after silence reaches the card about 16 ms after
//       it began on the machine
//   [x] a sink of the machine's sound, each part heard as it starts, and the live
//       clock's pace while it sounds: the program's time stays a headless run's, and
//       only its sleeps follow the card
//   [x] the sound library's own messages kept from the terminal while the device is
//       opened; no device is one line from the runner, and the run goes on silent
//   [x] volume 0–100 (--volume; the window's and the terminal's host keys), muting
//   [x] rests in silence: SDL's audio thread goes on waking to write silence while
//       its device is paused, so after the timeline's rest the device is closed, and
//       opened again when a part starts; both on a keeper thread of the card's own,
//       which sleeps in between, so the machine's thread never waits for a device
//   [ ] a part that starts while the device is still closing waits for the close
//       (one request of the driver's, some 16 ms) before the card opens again
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "card_timeline.h"
#include "clock.h"
#include "live/live_libraries.h"
#include "sound.h"
#include "square_wave.h"
#include "timing.h"
#include "volume_knob.h"

namespace homeport {

// The speaker on the sound card.
class SoundCard final : public CardSpeaker {
 public:
  // A speaker whose requests are timed by `monotonic` (the machine's clock units), or
  // nothing with the reason in `error` (no sound device).
  static std::unique_ptr<SoundCard> open(std::function<Time()> monotonic, int volume, std::string& error);
  ~SoundCard() override;
  SoundCard(const SoundCard&) = delete;
  SoundCard& operator=(const SoundCard&) = delete;

  void partStarted(Time start, const SoundPart& part) override;
  void cut(Time at) override;
  std::optional<Time> dueAt(Time t) override;

  // 0–100; a change of 0 only shows the level. Returns the volume now.
  int changeVolume(int by) override;
  // Mutes, or gives back the volume before. Returns true when muted now.
  bool toggleMute() override;
  int volume() const { return volume_; }
  bool muted() const { return muted_; }

  CardTimeline::Figures figures() override;

 private:
  SoundCard() = default;
  static void fill(void* self, Uint8* stream, int length);
  void applyVolume();
  // The device for the speaker, paused; 0 when there is none.
  SDL_AudioDeviceID openDevice(SDL_AudioSpec& have);
  // The keeper thread: closes the device when the timeline rests, opens it again when
  // a part wakes it.
  void keep();

  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec spec_{};  // what the first device gave, asked of every later one
  std::function<Time()> monotonic_;
  std::mutex mutex_;  // the timeline and everything below
  std::unique_ptr<CardTimeline> card_;
  // Only the open device's requests reach the timeline: a closing one's are dropped.
  bool taking_ = false;
  bool restAsked_ = false;
  bool wakeAsked_ = false;
  bool ending_ = false;
  std::condition_variable keeperCalled_;
  std::thread keeper_;
  int volume_ = kDefaultVolume;
  bool muted_ = false;
};

}  // namespace homeport
