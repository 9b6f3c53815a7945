#include "wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "volume_knob.h"

namespace homeport {

namespace {

// The header is brought up to date after each second of sound written, and whenever
// the file has caught up with the sound so far, so that a run killed at any moment
// leaves a file whose header counts what it holds, to within a second.
constexpr std::uint64_t kHeaderEvery = 2 * WavWriter::kSampleRate;

}  // namespace

std::unique_ptr<WavWriter> WavWriter::open(const std::string& path, int volume, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = "sound file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<WavWriter> recorder(new WavWriter(f, path, volume));
  recorder->writeHeader();
  return recorder;
}

WavWriter::WavWriter(std::FILE* file, std::string path, int volume)
    : file_(file), path_(std::move(path)), wave_(kSampleRate, amplitudeOf(volume)) {}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

void WavWriter::partStarted(Time start, const SoundPart& part) {
  if (part.hz > 0) wave_.add(start, start + part.ticks * kSoundTick, part.hz);
  writeUntil(start);
}

void WavWriter::cut(Time at) {
  wave_.cut(at);
  writeUntil(at);
}

void WavWriter::writeUntil(Time t) {
  // Samples whose taps reach `t` may still change with a part that begins there.
  const auto before = static_cast<std::int64_t>(static_cast<WideTime>(t) * kSampleRate / kUnitsPerSecond);
  writeSamples(before - SquareWave::kTaps);
}

void WavWriter::writeSamples(std::int64_t until) {
  while (wave_.nextSample() < until && !full_ && !error_) {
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
      const auto v = static_cast<std::uint16_t>(block_[i]);
      bytes_[2 * i] = static_cast<unsigned char>(v);
      bytes_[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
      error_ = "sound file " + path_ + ": " + std::strerror(errno);
      break;
    }
    dataBytes_ += bytes_.size();
    if (dataBytes_ - headerWrittenAt_ >= kHeaderEvery) writeHeader();
  }
  // Nothing more is written until the next part starts, which may be long (after a
  // live run's last beep): the header counts what is there now.
  if (dataBytes_ != headerWrittenAt_) writeHeader();
}

void WavWriter::writeHeader() {
  unsigned char h[44];
  auto put32 = [&h](int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  auto put16 = [&h](int at, std::uint16_t v) {
    h[at] = static_cast<unsigned char>(v);
    h[at + 1] = static_cast<unsigned char>(v >> 8);
  };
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
  const long end = std::ftell(file_);
  const bool ok = std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h &&
                  (end <= 0 || std::fseek(file_, end, SEEK_SET) == 0) && std::fflush(file_) == 0;
  if (!ok && !error_) error_ = "sound file " + path_ + ": " + std::strerror(errno);
  headerWrittenAt_ = dataBytes_;
}

bool WavWriter::finish(std::string& error, std::string& notice) {
  const auto last = static_cast<std::int64_t>(static_cast<WideTime>(wave_.end()) * kSampleRate / kUnitsPerSecond);
  writeSamples(last + SquareWave::kTaps / 2 + 1);
  writeHeader();
  if (full_) {
    notice = "sound file " + path_ + ": the WAV format holds no more than " +
             std::to_string(limit_ / 2 / kSampleRate / 60) + " minutes of sound; the file ends there";
  }
  if (std::fclose(file_) != 0 && !error_) error_ = "sound file " + path_ + ": " + std::strerror(errno);
  file_ = nullptr;
  if (error_) {
    error = *error_;
    return false;
  }
  return true;
}

}  // namespace homeport
