#include "tone.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace homeport {

namespace {
// Loud enough to hear, soft enough not to startle: about a fifth of full scale.
constexpr std::int16_t kAmplitude = 6000;
// How far behind the machine's clock the sound card plays.
constexpr Time kLatency = 60 * kUnitsPerMilli;
}  // namespace

void ToneRenderer::add(Time start, const SoundPart& part) {
  parts_.push_back(Tone{start, start + part.ticks * kSoundTick, part.hz});
}

void ToneRenderer::cut(Time at) {
  while (!parts_.empty() && parts_.back().start >= at) parts_.pop_back();
  if (!parts_.empty() && parts_.back().end > at) parts_.back().end = at;
}

Time ToneRenderer::timeOfSample(Time from, std::size_t n) const {
  return from + static_cast<Time>(n) * kUnitsPerSecond / sampleRate_;
}

void ToneRenderer::render(std::int16_t* out, std::size_t count, Time from) {
  for (std::size_t n = 0; n < count; ++n) {
    const Time t = timeOfSample(from, n);
    while (!parts_.empty() && parts_.front().end <= t) parts_.pop_front();
    std::int16_t sample = 0;
    if (!parts_.empty() && parts_.front().start <= t && parts_.front().hz > 0) {
      // The phase counts from the start of the part, so each note begins high.
      const Time into = t - parts_.front().start;
      const Time period = kUnitsPerSecond / parts_.front().hz;
      sample = (into % period) < period / 2 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
    }
    out[n] = sample;
  }
}

std::unique_ptr<SdlSpeaker> SdlSpeaker::open(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker());
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlSpeaker::fill;
  want.userdata = speaker.get();
  SDL_AudioSpec have{};
  speaker->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (speaker->device_ == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  speaker->sampleRate_ = have.freq;
  speaker->renderer_ = std::make_unique<ToneRenderer>(have.freq);
  SDL_PauseAudioDevice(speaker->device_, 0);
  return speaker;
}

SdlSpeaker::~SdlSpeaker() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::partStarted(Time start, const SoundPart& part) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!anchored_) {
    // The device's time starts a little behind the first part.
    played_ = start - kLatency;
    anchored_ = true;
  }
  renderer_->add(start, part);
}

void SdlSpeaker::cut(Time at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  renderer_->cut(at);
}

void SdlSpeaker::fill(void* self, Uint8* stream, int length) {
  auto* speaker = static_cast<SdlSpeaker*>(self);
  const std::lock_guard<std::mutex> lock(speaker->mutex_);
  const auto count = static_cast<std::size_t>(length) / sizeof(std::int16_t);
  auto* out = reinterpret_cast<std::int16_t*>(stream);
  if (!speaker->anchored_) {
    std::memset(stream, 0, static_cast<std::size_t>(length));
    return;
  }
  speaker->renderer_->render(out, count, speaker->played_);
  speaker->played_ = speaker->renderer_->timeOfSample(speaker->played_, count);
}

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "sound file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::fclose(f);
  return std::unique_ptr<WavRecorder>(new WavRecorder(path));
}

bool WavRecorder::finish(std::string& error) {
  const Time end = renderer_.end();
  const auto count = static_cast<std::size_t>(end * sampleRate_ / kUnitsPerSecond);
  std::vector<std::int16_t> samples(count);
  renderer_.render(samples.data(), count, 0);
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (f == nullptr) {
    error = "sound file " + path_ + ": " + std::strerror(errno);
    return false;
  }
  auto put32 = [f](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto put16 = [f](std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  const auto dataBytes = static_cast<std::uint32_t>(count * 2);
  std::fwrite("RIFF", 1, 4, f);
  put32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(static_cast<std::uint32_t>(sampleRate_));
  put32(static_cast<std::uint32_t>(sampleRate_ * 2));
  put16(2);
  put16(16);
  std::fwrite("data", 1, 4, f);
  put32(dataBytes);
  for (const std::int16_t s : samples) put16(static_cast<std::uint16_t>(s));
  const bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0 || !ok) {
    error = "sound file " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace homeport
