// The picture at the window's size: blocks of whole pixels, mixed only where two meet.
#include "window/picture_view.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace homeport {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr std::uint32_t kR = 0xFFFF0000U;
constexpr std::uint32_t kB = 0xFF0000FFU;

TEST(SmoothPicture, BlocksKeepTheirColoursAndOnlyTheirMeetingsMix) {
  struct Case {
    const char* what;
    int shown;
    std::vector<std::uint32_t> row;
  };
  const Case cases[] = {
      // An exact multiple: blocks of three, nothing mixed.
      {"exact", 6, {kR, kR, kR, kB, kB, kB}},
      // Blocks of three taken down to five: one pixel, half and half, where they meet.
      {"between", 5, {kR, kR, 0xFF800080U, kB, kB}},
      // The frame itself: every pixel its own.
      {"its own size", 2, {kR, kB}},
      // Smaller than the frame: its two pixels in one, half and half.
      {"smaller", 1, {0xFF800080U}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint32_t> across;
    smoothPicture({kRed, kBlue}, 2, 1, c.shown, 1, across);
    EXPECT_EQ(across, c.row);
    // Down, the same rule: a column of the frame stood on its side.
    std::vector<std::uint32_t> down;
    smoothPicture({kRed, kBlue}, 1, 2, 1, c.shown, down);
    EXPECT_EQ(down, c.row);
  }
}

TEST(SmoothPicture, TheMiddleOfEveryBlockShowsItsPixelAtTheWindowsUsualSize) {
  // A 320 × 200 frame in stripes at 960 × 720: blocks of three across, 3.6 down.
  std::vector<Rgb> frame(320 * 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) frame[static_cast<std::size_t>(y * 320 + x)] = (x + y) % 2 == 0 ? kRed : kBlue;
  }
  std::vector<std::uint32_t> picture;
  smoothPicture(frame, 320, 200, 960, 720, picture);
  ASSERT_EQ(picture.size(), 960U * 720U);
  int wrong = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int px = static_cast<int>((x + 0.5) * 960 / 320);
      const int py = static_cast<int>((y + 0.5) * 720 / 200);
      if (picture[static_cast<std::size_t>(py * 960 + px)] != ((x + y) % 2 == 0 ? kR : kB)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace homeport
