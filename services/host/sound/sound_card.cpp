#include "sound_card.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace homeport {

namespace {

constexpr int kRequest = 256;  // samples a request: 5.8 ms at 44.1 kHz

// The sound libraries below SDL (ALSA above all) write their own complaints to
// standard error when there is no card; the one line that matters is ours. While it
// lives, standard error goes nowhere.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

std::unique_ptr<SoundCard> SoundCard::open(std::function<Time()> monotonic, int volume, std::string& error) {
  std::unique_ptr<SoundCard> speaker(new SoundCard());
  speaker->monotonic_ = std::move(monotonic);
  speaker->volume_ = std::clamp(volume, 0, 100);
  SDL_AudioSpec have{};
  {
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kRequest;
    want.callback = &SoundCard::fill;
    want.userdata = speaker.get();
    speaker->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (speaker->device_ == 0) {
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
  }
  speaker->card_ =
      std::make_unique<CardTimeline>(have.freq, have.samples, speaker->monotonic_, amplitudeOf(speaker->volume_));
  SDL_PauseAudioDevice(speaker->device_, 0);
  return speaker;
}

SoundCard::~SoundCard() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundCard::partStarted(Time start, const SoundPart& part) {
  const std::lock_guard<std::mutex> lock(mutex_);
  card_->partStarted(start, part);
}

void SoundCard::cut(Time at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  card_->cut(at);
}

std::optional<Time> SoundCard::dueAt(Time t) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return card_->dueAt(t);
}

void SoundCard::applyVolume() {
  const std::lock_guard<std::mutex> lock(mutex_);
  card_->setAmplitude(muted_ ? 0.0 : amplitudeOf(volume_));
}

int SoundCard::changeVolume(int by) {
  volume_ = std::clamp(volume_ + by, 0, 100);
  muted_ = false;
  applyVolume();
  return volume_;
}

bool SoundCard::toggleMute() {
  muted_ = !muted_;
  applyVolume();
  return muted_;
}

CardTimeline::Figures SoundCard::figures() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return card_->figures();
}

void SoundCard::fill(void* self, Uint8* stream, int length) {
  auto* speaker = static_cast<SoundCard*>(self);
  const Time now = speaker->monotonic_();
  const std::lock_guard<std::mutex> lock(speaker->mutex_);
  speaker->card_->fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t),
                       now);
}

}  // namespace homeport
