// tone: the speaker's square wave, rendered from the parts of the sound as they
// start. One renderer serves the sound card and the WAV file alike.
//
// Implemented features:
//   [x] parts placed on the machine's time, played back to back without gaps
//   [x] a part cut short (Ctrl-Break, the end of the program) stops at the cut
//   [x] the SDL audio device, a fixed latency behind the machine's clock
//   [x] a WAV file (16-bit mono) of the whole run, for listening and measuring
//   [ ] no volume control: the speaker had none either
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sound.h"
#include "timing.h"

namespace homeport {

// A square wave of the parts heard so far, sampled at any rate.
class ToneRenderer {
 public:
  explicit ToneRenderer(int sampleRate) : sampleRate_(sampleRate) {}

  void add(Time start, const SoundPart& part);
  void cut(Time at);

  // Fills `out` with the samples from machine time `from` on; parts that have ended
  // by then are forgotten.
  void render(std::int16_t* out, std::size_t count, Time from);
  // The machine time of sample n after `from`.
  Time timeOfSample(Time from, std::size_t n) const;
  // When the last part known ends.
  Time end() const { return parts_.empty() ? 0 : parts_.back().end; }

 private:
  struct Tone {
    Time start, end;
    int hz;
  };
  int sampleRate_;
  std::deque<Tone> parts_;
};

// The speaker on the sound card. Parts play a fixed latency after the machine
// announced them, so that one announced just now is not already late.
class SdlSpeaker final : public SoundSink {
 public:
  // A speaker, or nothing with the reason in `error` (no sound device).
  static std::unique_ptr<SdlSpeaker> open(std::string& error);
  ~SdlSpeaker() override;
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  void partStarted(Time start, const SoundPart& part) override;
  void cut(Time at) override;

 private:
  SdlSpeaker() = default;
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  int sampleRate_ = 44100;
  std::mutex mutex_;
  std::unique_ptr<ToneRenderer> renderer_;
  Time played_ = 0;  // machine time of the next sample the device asks for
  bool anchored_ = false;
};

// The whole run's sound as a WAV file, written when the recorder is finished.
class WavRecorder final : public SoundSink {
 public:
  // A recorder whose file can be written (it is made now and filled at the end), or
  // nothing with the reason in `error`.
  static std::unique_ptr<WavRecorder> open(const std::string& path, std::string& error);
  void partStarted(Time start, const SoundPart& part) override { renderer_.add(start, part); }
  void cut(Time at) override { renderer_.cut(at); }
  // Writes the file from time 0 to the end of the last part; the reason on failure.
  bool finish(std::string& error);

 private:
  explicit WavRecorder(std::string path, int sampleRate = 44100)
      : path_(std::move(path)), sampleRate_(sampleRate), renderer_(sampleRate) {}

  std::string path_;
  int sampleRate_;
  ToneRenderer renderer_;
};

}  // namespace homeport
