#include "sound/wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  const std::string path = (std::filesystem::temp_directory_path() / "homeport-wav-limit.wav").string();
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

}  // namespace
}  // namespace homeport
