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
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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

  SDL_AudioDeviceID device_ = 0;
  std::function<Time()> monotonic_;
  std::mutex mutex_;
  std::unique_ptr<CardTimeline> card_;
  int volume_ = kDefaultVolume;
  bool muted_ = false;
};

}  // namespace homeport
