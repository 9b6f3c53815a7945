/*
 * Writes one text line for each part as it starts, through a stdio stream held from open to
 * destruction; a failed write is stored rather than thrown, and later parts are still tried.
 */
#include "sound_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace homeport {

std::unique_ptr<SoundLog> SoundLog::open(const std::string& path, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) {
    error = "sound log " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<SoundLog>(new SoundLog(file, path));
}

SoundLog::~SoundLog() { std::fclose(file_); }

void SoundLog::partStarted(Time start, const SoundPart& part) {
  // The division drops any fraction of a tick, so START is rounded down.
  const std::int64_t tick = start / kSoundTick;  // times are never negative
  const bool written =
      std::fprintf(file_, "%" PRId64 " %d %d\n", tick, part.ticks, part.hz) > 0 && std::fflush(file_) == 0;
  if (!written && !writeError_) writeError_ = "sound log " + path_ + ": " + std::strerror(errno);
}

}  // namespace homeport
