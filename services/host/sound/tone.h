// tone: the speaker's square wave where it is heard: the sound card, and a WAV file.
// Both draw it with one renderer (square_wave.h).
//
// Implemented features:
//   [x] the SDL audio device, 256 samples a request, locked to the machine's sound
//       by card_speaker.h: a part after silence reaches the card about 16 ms after
//       it began on the machine
//   [x] the sound library's own messages kept from the terminal while the device is
//       opened; no device is one line from the runner, and the run goes on silent
//   [x] volume 0–100 (--volume; the window's and the terminal's host keys), muting
//   [x] a WAV file (16-bit mono, 44.1 kHz) written in blocks as the run goes, its
//       header brought up to date every few seconds of sound, so that a run of any
//       length needs little memory and a killed run leaves a file that plays
//   [x] a WAV file that reaches the 4 GiB limit of the format (13.5 hours) ends
//       there cleanly, with a notice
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

#include "card_speaker.h"
#include "sound.h"
#include "square_wave.h"
#include "timing.h"
#include "volume_knob.h"

namespace homeport {

// The volume at start: the level the speaker always had, about a fifth of full scale.
inline constexpr int kDefaultVolume = 50;
// The wave's amplitude for a volume of 0–100; loudness follows its square, as the ear
// hears it, so that each step of the keys sounds alike.
double amplitudeOf(int volume);

// The speaker on the sound card.
class SdlSpeaker final : public SoundPacer, public VolumeKnob {
 public:
  // A speaker whose requests are timed by `monotonic` (the machine's clock units), or
  // nothing with the reason in `error` (no sound device).
  static std::unique_ptr<SdlSpeaker> open(std::function<Time()> monotonic, int volume, std::string& error);
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  Time place(Time start, const SoundPart& part, bool joined) override;
  Time lastEnd() override;
  void cut(Time at) override;

  // 0–100; a change of 0 only shows the level. Returns the volume now.
  int changeVolume(int by) override;
  // Mutes, or gives back the volume before. Returns true when muted now.
  bool toggleMute() override;
  int volume() const { return volume_; }
  bool muted() const { return muted_; }

  CardSpeaker::Figures figures();

 private:
  SdlSpeaker() = default;
  static void fill(void* self, Uint8* stream, int length);
  void applyVolume();

  SDL_AudioDeviceID device_ = 0;
  std::function<Time()> monotonic_;
  std::mutex mutex_;
  std::unique_ptr<CardSpeaker> card_;
  int volume_ = kDefaultVolume;
  bool muted_ = false;
};

// The whole run's sound as a WAV file, written as the run goes.
class WavRecorder final : public SoundSink {
 public:
  static constexpr int kSampleRate = 44100;
  // The most sample bytes a WAV file's 32-bit sizes can count.
  static constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFULL - 36 - 1;

  // A recorder writing `path` (made now, with an empty header), or nothing with the
  // reason in `error`.
  static std::unique_ptr<WavRecorder> open(const std::string& path, int volume, std::string& error);
  ~WavRecorder() override;
  WavRecorder(const WavRecorder&) = delete;
  WavRecorder& operator=(const WavRecorder&) = delete;

  void partStarted(Time start, const SoundPart& part) override;
  void cut(Time at) override;
  // Writes the rest, to the end of the last part, and the header; the reason on
  // failure. `notice` tells of a file that reached the format's limit.
  bool finish(std::string& error, std::string& notice);

  // A file that reaches the limit after this many bytes of samples (tests).
  void setLimitForTest(std::uint64_t bytes) { limit_ = bytes; }

 private:
  WavRecorder(std::FILE* file, std::string path, int volume);
  // Renders and writes the samples that nothing later can change: those before `t`,
  // less the taps of a step.
  void writeUntil(Time t);
  void writeSamples(std::int64_t until);
  void writeHeader();

  std::FILE* file_;
  std::string path_;
  SquareWave wave_;
  std::vector<std::int16_t> block_;
  std::vector<unsigned char> bytes_;
  std::uint64_t dataBytes_ = 0;
  std::uint64_t headerWrittenAt_ = 0;
  std::uint64_t limit_ = kMostDataBytes;
  bool full_ = false;
  std::optional<std::string> error_;
};

}  // namespace homeport
