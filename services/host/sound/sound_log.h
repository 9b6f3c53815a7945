// sound_log: the sound written down, one line for each part as it starts, for tests
// and for anyone who wants to read a tune rather than hear it.
//
// Implemented features:
//   [x] "START TICKS HZ" lines: START in whole sound ticks since the program started,
//       TICKS the part's length, HZ its frequency (0 for silence)
//   [x] each line flushed as it is written, so a run that dies loses none
//   [x] a file that cannot be opened is an error that names the file and the reason
//   [x] the first failed write is kept for the runner to report
//   [ ] a part cut short by Ctrl-Break keeps its full length in the log
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sound.h"

namespace homeport {

class SoundLog final : public SoundSink {
 public:
  // A log that starts `path` afresh, or nothing with the reason in `error`
  // ("sound log FILE: reason").
  static std::unique_ptr<SoundLog> open(const std::string& path, std::string& error);

  ~SoundLog() override;
  SoundLog(const SoundLog&) = delete;
  SoundLog& operator=(const SoundLog&) = delete;

  void partStarted(Time start, const SoundPart& part) override;

  // The first write that failed, as "sound log FILE: reason".
  const std::optional<std::string>& writeError() const { return writeError_; }

 private:
  SoundLog(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}

  std::FILE* file_;
  std::string path_;
  std::optional<std::string> writeError_;
};

}  // namespace homeport
