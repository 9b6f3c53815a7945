// wav_writer: the whole run's sound as a WAV file, drawn with the same renderer as the
// sound card (square_wave.h).
//
// Implemented features:
//   [x] a WAV file (16-bit mono, 44.1 kHz) written in blocks as the run goes, its
//       header brought up to date every second of sound and whenever it has caught
//       up, so that a run of any length needs little memory and a killed run leaves
//       a file that plays what it holds
//   [x] a WAV file that reaches the 4 GiB limit of the format (13.5 hours) ends
//       there cleanly, with a notice
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sound.h"
#include "square_wave.h"
#include "timing.h"

namespace homeport {

// The whole run's sound as a WAV file, written as the run goes.
class WavWriter final : public SoundSink {
 public:
  static constexpr int kSampleRate = 44100;
  // The most sample bytes a WAV file's 32-bit sizes can count.
  static constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFULL - 36 - 1;

  // A recorder writing `path` (made now, with an empty header), or nothing with the
  // reason in `error`.
  static std::unique_ptr<WavWriter> open(const std::string& path, int volume, std::string& error);
  ~WavWriter() override;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void partStarted(Time start, const SoundPart& part) override;
  void cut(Time at) override;
  // Writes the rest, to the end of the last part, and the header; the reason on
  // failure. `notice` tells of a file that reached the format's limit.
  bool finish(std::string& error, std::string& notice);

  // A file that reaches the limit after this many bytes of samples (tests).
  void setLimitForTest(std::uint64_t bytes) { limit_ = bytes; }

 private:
  WavWriter(std::FILE* file, std::string path, int volume);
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
