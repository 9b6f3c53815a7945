/*
 * Writes sound logs to real files and reads them back. In the first test a Sound on a fake clock
 * passes its beeps to the log as a sink, and the file is compared while the log is still open; the
 * second provokes one failure at opening and one at writing.
 */
#include "sound/sound_log.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "sound.h"
#include "sound_clock.h"

namespace homeport {
namespace {

using testing::FakeClock;
using testing::tick;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(SoundLog, WritesOneLinePerPartAsItStarts) {
  const std::string path = ::testing::TempDir() + "sound_log_test-" + std::to_string(::getpid()) + ".txt";
  std::string error;
  {
    // The stale line must be gone from the comparison below, so this also checks that opening a
    // log empties an existing file.
    std::ofstream(path) << "left from an earlier run\n";
    auto log = SoundLog::open(path, error);
    ASSERT_TRUE(log) << error;
    FakeClock clock;
    Sound sound(clock);
    clock.sound = &sound;
    sound.addSink(log.get());
    for (int i = 0; i < 3; ++i) sound.beep();
    // Starts between ticks are written as the whole ticks before them.
    log->partStarted(tick(1000) - 1, SoundPart{0, 36});
    // Each line is out at once, before the log is closed.
    EXPECT_EQ(readFile(path), "0 128 800\n128 128 800\n256 128 800\n999 36 0\n");
    EXPECT_FALSE(log->writeError());
  }
  std::remove(path.c_str());
}

TEST(SoundLog, FileThatCannotBeOpenedOrWrittenIsAnErrorNamingIt) {
  const std::string missing = ::testing::TempDir() + "no-such-dir/sound.txt";
  std::string error;
  EXPECT_FALSE(SoundLog::open(missing, error));
  EXPECT_EQ(error, "sound log " + missing + ": No such file or directory");

  // Linux's /dev/full opens normally but fails writes with ENOSPC, so the error can only appear
  // once a part has been logged.
  auto full = SoundLog::open("/dev/full", error);
  ASSERT_TRUE(full);
  full->partStarted(0, SoundPart{800, 128});
  ASSERT_TRUE(full->writeError());
  EXPECT_EQ(*full->writeError(), "sound log /dev/full: No space left on device");
}

}  // namespace
}  // namespace homeport
