#include "sound/wav_writer.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "headless_run.h"
#include "music.h"
#include "sound/volume_knob.h"
#include "timing.h"

namespace homeport {
namespace {

Time ticksToTime(int ticks) { return static_cast<Time>(ticks) * kSoundTick; }

std::vector<unsigned char> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t at32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The file is written as the run goes, and one that reaches the format's limit ends
// there with a header that counts exactly what it holds.
TEST(WavWriter, WritesAsItGoesAndEndsCleanlyAtTheLimit) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("homeport-wav-limit-" + std::to_string(::getpid()) + ".wav")).string();
  for (const bool limited : {false, true}) {
    std::string error, notice;
    auto wav = WavWriter::open(path, kDefaultVolume, error);
    ASSERT_TRUE(wav) << error;
    if (limited) wav->setLimitForTest(20000);
    Time t = 0;
    for (int i = 0; i < 40; ++i) {
      wav->partStarted(t, SoundPart{800, 128});
      t += ticksToTime(128);
      wav->partStarted(t, SoundPart{0, 200});
      t += ticksToTime(200);
    }
    // Written as it goes: all but the last few parts are in the file already.
    if (!limited) {
      EXPECT_GT(std::filesystem::file_size(path), 400000U);
    }
    ASSERT_TRUE(wav->finish(error, notice)) << error;
    const auto bytes = fileBytes(path);
    ASSERT_GE(bytes.size(), 44U);
    EXPECT_EQ(at32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(at32(bytes, 40), bytes.size() - 44);
    if (limited) {
      EXPECT_EQ(bytes.size(), 44U + 20000U);
      EXPECT_NE(notice.find("no more than"), std::string::npos) << notice;
    } else {
      EXPECT_EQ(notice, "");
      const auto want = static_cast<std::size_t>(static_cast<double>(t - ticksToTime(200)) * 44100 / kUnitsPerSecond);
      EXPECT_NEAR(static_cast<double>(bytes.size() - 44) / 2, static_cast<double>(want), 40.0);
    }
  }
  std::filesystem::remove(path);
}

// The length sox finds when it reads the whole file, as a player would; negative when
// it cannot read it.
double lengthSoxPlays(const std::string& path) {
  FILE* sox = ::popen(("sox '" + path + "' -n stat 2>&1").c_str(), "r");
  if (sox == nullptr) return -1;
  std::string said;
  char chunk[256];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, sox)) > 0;) said.append(chunk, n);
  const int status = ::pclose(sox);
  const std::size_t at = said.find("Length (seconds):");
  if (status != 0 || at == std::string::npos) {
    ADD_FAILURE() << "sox cannot read " << path << ": " << said;
    return -1;
  }
  return std::strtod(said.c_str() + at + std::string("Length (seconds):").size(), nullptr);
}

// freezewatch killed while it writes a WAV: here 10 s of quiet, then the alarm's
// beeps and its printer, a FIFO nobody reads, which holds the run up. The header
// must count what the file holds, to within a second, for the file to play.
TEST(WavWriter, ARunKilledWhileItWritesLeavesAFileThatPlaysWhatItHolds) {
  if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
  homeport::testing::HeadlessRun r(FREEZEWATCH_BIN, "wav-killed");
  std::ofstream(r.dir / "script.txt") << "at 0 axis 0 60\nat 0 axis 1 50\nat 10 axis 1 20\n";
  const std::string script = r.path("script.txt"), fifo = r.path("printer"), wav = r.path("sound.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(FREEZEWATCH_BIN, FREEZEWATCH_BIN, "--headless", "--script", script.c_str(), "--printer", fifo.c_str(),
            "--sound-wav", wav.c_str(), "--time-limit", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Killed once the quiet before the alarm is in the file.
  constexpr off_t kTenSeconds = 44 + 10 * 2 * WavWriter::kSampleRate;
  struct stat st {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((::stat(wav.c_str(), &st) != 0 || st.st_size < kTenSeconds) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended by itself, with status " << WEXITSTATUS(status);
  ASSERT_EQ(::stat(wav.c_str(), &st), 0);
  ASSERT_GE(st.st_size, kTenSeconds) << "the file did not grow";
  const double held = static_cast<double>(st.st_size - 44) / (2 * WavWriter::kSampleRate);
  EXPECT_NEAR(lengthSoxPlays(wav), held, 1.0) << "the file holds " << held << " s of sound";
}

}  // namespace
}  // namespace homeport
