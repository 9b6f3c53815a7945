/*
 * Turns sound parts into samples for two outputs. On the card, callers place and cut parts on a
 * shared CardSpeaker while SDL's audio thread draws samples from it in fill, one mutex keeping
 * them apart. For the file, parts queue in a SquareWave, and only samples that no later part can
 * alter are rendered and written, so parts must come in order of start. finish writes the
 * remaining tail and the last header and closes the file, so nothing may be recorded after it.
 */
#include "tone.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace homeport {

namespace {

constexpr int kRequest = 256;         // samples a request: 5.8 ms at 44.1 kHz
constexpr double kLoudest = 24000.0;  // full volume, with room for the steps' ripple
// The header is brought up to date after this much more sound.
constexpr std::uint64_t kHeaderEvery = 1U << 20;

// The sound libraries below SDL (ALSA above all) write their own complaints to
// standard error when there is no card; the one line that matters is ours. While it
// lives, standard error goes nowhere.
class QuietStandardError {
 public:
  QuietStandardError() {
    // Text already buffered goes out to the real standard error before the descriptor is swapped.
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Without a saved copy there would be no way back, so standard error is then left as it is.
    // The swap holds for the whole process, other threads included.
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

double amplitudeOf(int volume) {
  // Volume 50 gives 0.5 × 0.5 × 24000 = 6000; volume 100 gives the full 24000.
  const double share = std::clamp(volume, 0, 100) / 100.0;
  return kLoudest * share * share;
}

std::unique_ptr<SdlSpeaker> SdlSpeaker::open(std::function<Time()> monotonic, int volume, std::string& error) {
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker());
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
    want.callback = &SdlSpeaker::fill;
    want.userdata = speaker.get();
    // Only the rate may differ from what was asked, so fill can count on 16-bit mono, and the
    // timeline is built from the rate in `have`.
    speaker->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (speaker->device_ == 0) {
      error = SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return nullptr;
    }
  }
  speaker->card_ =
      std::make_unique<CardSpeaker>(have.freq, have.samples, speaker->monotonic_(), amplitudeOf(speaker->volume_));
  // SDL opens a device paused. It is started only now because fill uses card_, which did not exist
  // until the line above.
  SDL_PauseAudioDevice(speaker->device_, 0);
  return speaker;
}

SdlSpeaker::~SdlSpeaker() {
  // No callback runs once the close returns, so fill cannot reach card_ or the mutex while they
  // are destroyed.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

Time SdlSpeaker::place(Time start, const SoundPart& part, bool joined) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return card_->place(start, part, joined);
}

Time SdlSpeaker::lastEnd() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return card_->lastEnd();
}

void SdlSpeaker::cut(Time at) {
  const std::lock_guard<std::mutex> lock(mutex_);
  card_->cut(at);
}

// Muting sets the amplitude to 0 and leaves volume_ alone, which is how the old level comes back.
// The lock is for card_; fill never reads volume_ or muted_.
void SdlSpeaker::applyVolume() {
  const std::lock_guard<std::mutex> lock(mutex_);
  card_->setAmplitude(muted_ ? 0.0 : amplitudeOf(volume_));
}

int SdlSpeaker::changeVolume(int by) {
  volume_ = std::clamp(volume_ + by, 0, 100);
  // Each call ends a mute, so the returned level is also the one heard.
  muted_ = false;
  applyVolume();
  return volume_;
}

bool SdlSpeaker::toggleMute() {
  muted_ = !muted_;
  applyVolume();
  return muted_;
}

CardSpeaker::Figures SdlSpeaker::figures() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return card_->figures();
}

void SdlSpeaker::fill(void* self, Uint8* stream, int length) {
  auto* speaker = static_cast<SdlSpeaker*>(self);
  // The clock is read before the lock, so that waiting for another thread does not make the
  // request look later than it was.
  const Time now = speaker->monotonic_();
  const std::lock_guard<std::mutex> lock(speaker->mutex_);
  speaker->card_->fill(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(length) / sizeof(std::int16_t),
                       now);
}

std::unique_ptr<WavRecorder> WavRecorder::open(const std::string& path, int volume, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "sound file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<WavRecorder> recorder(new WavRecorder(f, path, volume));
  recorder->writeHeader();
  return recorder;
}

WavRecorder::WavRecorder(std::FILE* file, std::string path, int volume)
    : file_(file), path_(std::move(path)), wave_(kSampleRate, amplitudeOf(volume)) {}

WavRecorder::~WavRecorder() {
  if (file_ != nullptr) std::fclose(file_);
}

void WavRecorder::partStarted(Time start, const SoundPart& part) {
  // Silence adds nothing to the wave, but its start still moves the file forward.
  if (part.hz > 0) wave_.add(start, start + part.ticks * kSoundTick, part.hz);
  writeUntil(start);
}

void WavRecorder::cut(Time at) {
  wave_.cut(at);
  writeUntil(at);
}

void WavRecorder::writeUntil(Time t) {
  // Samples whose taps reach `t` may still change with a part that begins there.
  const auto before = static_cast<std::int64_t>(static_cast<WideTime>(t) * kSampleRate / kUnitsPerSecond);
  // For `t` at sample 44100, samples before 44036 are written. Rendering them draws edges up to 32
  // samples further, to 44068, so a part or a cut at `t` still falls on undrawn time. Near the
  // start the bound is negative and nothing is written.
  writeSamples(before - SquareWave::kTaps);
}

void WavRecorder::writeSamples(std::int64_t until) {
  while (wave_.nextSample() < until && !full_ && !error_) {
    // Room is counted in samples of two bytes: with a limit of 20 and 16 bytes written, 2 more
    // fit. full_ is set only when a sample is waiting and none fits, so sound that exactly fills
    // the file brings no notice.
    const std::uint64_t room = (limit_ - dataBytes_) / 2;
    auto n = static_cast<std::size_t>(std::min<std::int64_t>(until - wave_.nextSample(), 8192));
    if (n > room) n = static_cast<std::size_t>(room);
    if (n == 0) {
      full_ = true;
      break;
    }
    block_.resize(n);
    wave_.render(block_.data(), n);
    bytes_.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      // The low byte goes first whatever the host's byte order: -2 becomes FE FF.
      const auto v = static_cast<std::uint16_t>(block_[i]);
      bytes_[2 * i] = static_cast<unsigned char>(v);
      bytes_[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
      error_ = "sound file " + path_ + ": " + std::strerror(errno);
      break;
    }
    dataBytes_ += bytes_.size();
    // At 88200 bytes a second, kHeaderEvery comes to about 12 seconds of sound.
    if (dataBytes_ - headerWrittenAt_ >= kHeaderEvery) writeHeader();
  }
}

void WavRecorder::writeHeader() {
  unsigned char h[44];
  auto put32 = [&h](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto put16 = [&h](int at, std::uint16_t v) {
    h[at] = static_cast<unsigned char>(v);
    h[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  // The cast loses nothing, as kMostDataBytes keeps even 36 + data within 32 bits.
  const auto data = static_cast<std::uint32_t>(dataBytes_);
  std::memcpy(h, "RIFF", 4);
  put32(4, 36 + data);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);  // PCM
  put16(22, 1);  // mono
  put32(24, kSampleRate);
  put32(28, kSampleRate * 2);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(40, data);
  // On the first call the end is 0, and the position stays just past the header, where the samples
  // begin. Later calls go back to the old end so that the next block is appended. The flush hands
  // header and samples to the system, for a run that is killed.
  const long end = std::ftell(file_);
  const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h &&
                  (end <= 0 || std::fseek(file_, end, SEEK_SET) == 0) && std::fflush(file_) == 0;
  if (!ok && !error_) error_ = "sound file " + path_ + ": " + std::strerror(errno);
  headerWrittenAt_ = dataBytes_;
}

bool WavRecorder::finish(std::string& error, std::string& notice) {
  const auto last = static_cast<std::int64_t>(static_cast<WideTime>(wave_.end()) * kSampleRate / kUnitsPerSecond);
  // The closing step spreads over 32 samples past the one it falls in. For an end at sample 1000,
  // samples up to and including 1032 are written, which lets the wave settle to rest.
  writeSamples(last + SquareWave::kTaps / 2 + 1);
  writeHeader();
  if (full_) {
    notice = "sound file " + path_ + ": the WAV format holds no more than " +
             std::to_string(limit_ / 2 / kSampleRate / 60) + " minutes of sound; the file ends there";
  }
  // Closing can still fail on buffered data, so its result counts too. The null pointer afterwards
  // keeps the destructor from closing the file again.
  if (std::fclose(file_) != 0 && !error_) error_ = "sound file " + path_ + ": " + std::strerror(errno);
  file_ = nullptr;
  if (error_) {
    error = *error_;
    return false;
  }
  return true;
}

}  // namespace homeport
