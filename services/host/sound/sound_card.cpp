#include "sound_card.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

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

SDL_AudioDeviceID SoundCard::openDevice(SDL_AudioSpec& have) {
  SDL_AudioSpec want = spec_;
  want.callback = &SoundCard::fill;
  want.userdata = this;
  // The first device may choose its rate; a later one plays at the timeline's, SDL
  // converting should the card have changed meanwhile.
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, card_ ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
}

std::unique_ptr<SoundCard> SoundCard::open(std::function<Time()> monotonic, int volume, std::string& error) {
  std::unique_ptr<SoundCard> speaker(new SoundCard());
  speaker->monotonic_ = std::move(monotonic);
  speaker->volume_ = std::clamp(volume, 0, 100);
  speaker->spec_.freq = 44100;
  speaker->spec_.format = AUDIO_S16SYS;
  speaker->spec_.channels = 1;
  speaker->spec_.samples = kRequest;
  SDL_AudioSpec have{};
  {
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return nullptr;
    }
    // The drivers' own notices (the disk driver's on every opening) would come again
    // each time the card wakes.
    SDL_LogSetPriority(SDL_LOG_CATEGORY_AUDIO, SDL_NUM_LOG_PRIORITIES);
    speaker->device_ = speaker->openDevice(have);
    if (speaker->device_ == 0) {
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
  }
  speaker->spec_.freq = have.freq;
  speaker->spec_.samples = have.samples;
  speaker->card_ =
      std::make_unique<CardTimeline>(have.freq, have.samples, speaker->monotonic_, amplitudeOf(speaker->volume_));
  speaker->taking_ = true;
  speaker->keeper_ = std::thread([card = speaker.get()] { card->keep(); });
  SDL_PauseAudioDevice(speaker->device_, 0);
  return speaker;
}

SoundCard::~SoundCard() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  keeperCalled_.notify_one();
  if (keeper_.joinable()) keeper_.join();
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SoundCard::keep() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    keeperCalled_.wait(lock, [this] { return ending_ || restAsked_ || wakeAsked_; });
    if (ending_) return;
    if (restAsked_) {
      restAsked_ = false;
      // A part may have come since the card asked to rest.
      if (device_ == 0 || !card_->mayRest()) continue;
      card_->rest();
      taking_ = false;
      const SDL_AudioDeviceID closing = std::exchange(device_, 0);
      lock.unlock();
      SDL_CloseAudioDevice(closing);
      lock.lock();
      continue;
    }
    wakeAsked_ = false;
    if (device_ != 0) continue;
    lock.unlock();
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID opened = openDevice(have);
    lock.lock();
    if (opened == 0) {
      // The card has gone: what was placed for it goes unheard, and the next part
      // tries again.
      card_->lost();
      continue;
    }
    device_ = opened;
    taking_ = true;
    lock.unlock();
    SDL_PauseAudioDevice(opened, 0);
    lock.lock();
  }
}

void SoundCard::partStarted(Time start, const SoundPart& part) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    card_->partStarted(start, part);
    if (!card_->takeWakeUp()) return;
    wakeAsked_ = true;
  }
  keeperCalled_.notify_one();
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
  if (!speaker->taking_) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
    return;
  }
  speaker->card_->fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t),
                       now);
  if (!speaker->restAsked_ && speaker->card_->mayRest()) {
    speaker->restAsked_ = true;
    speaker->keeperCalled_.notify_one();
  }
}

}  // namespace homeport
