/*
 * Checks that a Screen dumped to disk, as a PNG or as a text grid, comes back with the same
 * content, and that a failed write is reported. The first three tests draw on a Screen, write it
 * to a temporary file, read that back and delete it before asserting on the content, so a failed
 * assertion leaves no file behind. The last test hands both writers unwritable paths and compares
 * the exception's text.
 */
#include "headless/dumps.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace homeport {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;
  Rgb at(int x, int y) const {
    // Rows are packed without padding, three bytes a pixel: at width 320, (10, 20) is pixel 6410
    // and starts at byte 19230. The range is not checked, so tests assert the size first.
    const auto i = static_cast<std::size_t>((y * width + x) * 3);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Reads a PNG back with libpng, as any viewer would.
Picture readPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    // The empty picture has width 0, so the caller's size assertion stops the test before at()
    // indexes an empty vector.
    return {};
  }
  // Must be set before PNG_IMAGE_SIZE, which works out the buffer from it: 320 by 200 at three
  // bytes gives 192000.
  image.format = PNG_FORMAT_RGB;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "unreadable PNG: " << image.message;
  }
  return p;
}

std::string tempPath(const std::string& name) { return ::testing::TempDir() + "dumps_test_" + name; }

TEST(Snapshot, WritesTheFramePixelForPixel) {
  Screen screen;
  screen.setScreenMode(1);
  screen.setColors(1, 0);  // blue ground, green/red/brown
  screen.fillBox(10, 20, 19, 29, 2);
  const std::string path = tempPath("mode1.png");
  writeSnapshot(screen, path);
  const Picture p = readPng(path);
  std::remove(path.c_str());

  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 200);
  const Rgb red = adapterColour(4);
  const Rgb blue = adapterColour(1);
  ASSERT_NE(red, blue);
  EXPECT_EQ(p.at(10, 20), red);
  EXPECT_EQ(p.at(19, 29), red);
  EXPECT_EQ(p.at(9, 20), blue);
  EXPECT_EQ(p.at(20, 29), blue);
  EXPECT_EQ(p.at(19, 30), blue);
  EXPECT_EQ(p.at(319, 199), blue);
}

// A wrong row length would shear the picture; mode 2 has the long rows.
TEST(Snapshot, HighResolutionFrameKeepsItsWidth) {
  Screen screen;
  screen.setScreenMode(2);
  // One pixel in the last column: (0, 6) follows it directly in memory, so a row length wrong by
  // one would move it.
  screen.fillBox(639, 5, 639, 5, 1);
  const std::string path = tempPath("mode2.png");
  writeSnapshot(screen, path);
  const Picture p = readPng(path);
  std::remove(path.c_str());

  ASSERT_EQ(p.width, 640);
  ASSERT_EQ(p.height, 200);
  const Rgb white = adapterColour(15);
  const Rgb black = adapterColour(0);
  EXPECT_EQ(p.at(639, 5), white);
  EXPECT_EQ(p.at(638, 5), black);
  EXPECT_EQ(p.at(639, 4), black);
  EXPECT_EQ(p.at(0, 6), black);
}

TEST(ScreenTextDump, WritesTheGridOneRowALine) {
  Screen screen;
  screen.setScreenMode(1);
  screen.setColors(1, 0);
  screen.locateCursor(3, 5);
  screen.printText("HELLO");
  screen.locateCursor(25, 36);
  screen.printText("END");
  const std::string path = tempPath("grid.txt");
  writeScreenText(screen, path);
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::remove(path.c_str());

  std::vector<std::string> rows;
  std::string row;
  while (std::getline(content, row)) rows.push_back(row);
  ASSERT_EQ(rows.size(), 25U);
  // getline yields the same 25 rows with or without a final newline, so the last character is
  // checked separately.
  EXPECT_EQ(content.str().back(), '\n');
  // The cursor counts from 1 and the string from 0: row 3, column 5 is rows[2], offset 4.
  EXPECT_EQ(rows[2].substr(4, 5), "HELLO");
  EXPECT_EQ(rows[24].substr(35, 3), "END");
  EXPECT_EQ(rows[0].find_first_not_of(' '), std::string::npos);
}

TEST(Dumps, FileThatCannotBeWrittenIsAnErrorNamingIt) {
  Screen screen;
  const std::string missingDir = tempPath("no-such-dir/out");
  using Write = void (*)(const Screen&, const std::string&);
  const struct {
    Write write;
    std::string path;
    std::string expected;
  } cases[] = {
      {writeSnapshot, missingDir, "snapshot " + missingDir + ": No such file or directory"},
      {writeScreenText, missingDir, "screen " + missingDir + ": No such file or directory"},
      // A full disk shows only when the buffered bytes go out.
      {writeSnapshot, "/dev/full", "snapshot /dev/full: No space left on device"},
      {writeScreenText, "/dev/full", "screen /dev/full: No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    try {
      c.write(screen, c.path);
      ADD_FAILURE() << "the dump was lost without a word";
    } catch (const DumpError& e) {
      EXPECT_EQ(std::string(e.what()), c.expected);
    }
  }
}

}  // namespace
}  // namespace homeport
