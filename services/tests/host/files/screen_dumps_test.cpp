/*
 * Checks the two ways a screen reaches disk, as a PNG snapshot and as a text grid, by writing real
 * files and reading them back. The first tests draw on a Screen, dump it, and compare single
 * pixels or characters with what was drawn. The later ones turn to the file itself: the error text
 * when a path cannot be used, what a failed write leaves in the folder, and the permission bits of
 * the result. Each test works under a path of its own in the test temp folder and removes it at
 * the end.
 */
#include "files/screen_dumps.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace homeport {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<png_byte> rgb;
  Rgb at(int x, int y) const {
    // Rows follow each other without padding, three bytes to a pixel: in a 320-wide picture (10,
    // 20) starts at (20 * 320 + 10) * 3 = 19230. Nothing checks the range, so the tests assert
    // width and height before they call this.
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
    return {};
  }
  // Must be set between the begin and finish calls: libpng converts to this format whatever the
  // file holds, and PNG_IMAGE_SIZE below depends on it. A 320 by 200 picture takes 192000 bytes.
  image.format = PNG_FORMAT_RGB;
  Picture p;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  // The row stride of 0 asks for tightly packed rows, which the index sum in at() relies on.
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) {
    ADD_FAILURE() << "unreadable PNG: " << image.message;
  }
  return p;
}

std::string tempPath(const std::string& name) {
  return ::testing::TempDir() + "dumps_test_" + std::to_string(::getpid()) + "_" + name;
}

TEST(Snapshot, WritesTheFramePixelForPixel) {
  Screen screen;
  screen.setScreenMode(1);
  screen.setColors(1, 0);  // blue ground, green/red/brown
  // Both corners belong to the box, so the checks below probe (10, 20) and (19, 29) inside it and
  // the pixels one step beyond its edges.
  screen.fillBox(10, 20, 19, 29, 2);
  const std::string path = tempPath("mode1.png");
  writeSnapshot(screen, path);
  const Picture p = readPng(path);
  std::remove(path.c_str());

  ASSERT_EQ(p.width, 320);
  ASSERT_EQ(p.height, 200);
  const Rgb red = adapterColour(4);
  const Rgb blue = adapterColour(1);
  // Were the two colours equal, the pixel checks would pass without showing anything.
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
  // One pixel at the very end of row 5. In the buffer it is pixel 5 * 640 + 639 = 3839, and (0, 6)
  // is 3840, so a row length that is off moves the white pixel away from where it is looked for.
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
  // Cursor positions count from 1 and the strings read back from 0: row 25, column 36 is rows[24]
  // at offset 35.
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
  // The count of 25 cannot show this, because getline returns a last row with or without its
  // newline.
  EXPECT_EQ(content.str().back(), '\n');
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
      // A dump takes the place of a plain file only: never of a device.
      {writeSnapshot, "/dev/full", "snapshot /dev/full: not a plain file"},
      {writeScreenText, "/dev/null", "screen /dev/null: not a plain file"},
  };
  // /dev/null would accept a dump and /dev/full would fail only at the write, so the expected
  // words show that the kind of file is what gets them refused.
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

// A disk that fills up during a dump (here a limit on the size of a file) leaves the
// dump's place as it was, and no file beside it.
TEST(Dumps, ADumpIsWholeOrAbsent) {
  const std::filesystem::path dir = tempPath("whole-or-absent");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "old.png") << "the last good one";
  Screen screen;
  screen.setScreenMode(1, 0);
  for (int r = 1; r <= 25; ++r) {
    screen.locateCursor(r, 1);
    screen.printText("THE CAT IS OUT AT 07:30:12 AND IN AGAIN AT ONCE");
  }

  for (const char* name : {"old.png", "new.png", "new.txt"}) {
    // The size limit holds for a whole process and a lowered hard limit cannot normally be raised
    // again, so each dump runs in a child. It leaves through _exit, which skips the parent's
    // copied buffers and exit handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
      const rlimit limit{100, 100};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      try {
        const std::string path = (dir / name).string();
        if (path.ends_with(".txt")) {
          writeScreenText(screen, path);
        } else {
          writeSnapshot(screen, path);
        }
      } catch (const DumpError&) {
        ::_exit(0);
      }
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Status 0 means a DumpError was thrown and 1 that the dump returned normally; a child killed
    // by a signal fails WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": the dump did not fail";
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  // The exact listing also catches a half-written temporary file under some other name.
  EXPECT_EQ(left, std::vector<std::string>{"old.png"});
  std::ifstream in(dir / "old.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the last good one");

  // With room, the dump takes the place.
  writeSnapshot(screen, (dir / "old.png").string());
  EXPECT_EQ(readPng((dir / "old.png").string()).width, 320);
  std::filesystem::remove_all(dir);
}

// A dump that replaces a file keeps what that file's owner chose (a private 0600 stays
// private, whatever the umask); a new one has the mode the umask gives.
TEST(Dumps, AReplacedFileKeepsItsModeAndANewOneHasTheUmasks) {
  // The process id keeps runs of two checkouts apart.
  const std::filesystem::path dir = tempPath("modes-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  using Write = void (*)(const Screen&, const std::string&);
  // Each row's mask would give a wrong mode if it were applied to a replaced file: 0664 under 077
  // would become 0600. New files start from 0666, so 022 gives 0644 and 077 gives 0600.
  const struct {
    Write write;
    const char* name;
    std::optional<mode_t> before;  // the mode of the file there, if any
    mode_t umask;
    mode_t after;
  } cases[] = {
      {writeScreenText, "private.txt", 0600, 022, 0600},   {writeSnapshot, "private.png", 0600, 022, 0600},
      {writeScreenText, "shared.txt", 0664, 077, 0664},    {writeScreenText, "new.txt", std::nullopt, 022, 0644},
      {writeSnapshot, "new.png", std::nullopt, 077, 0600},
  };
  Screen screen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    if (c.before) {
      std::ofstream(path) << "an older dump";
      // The mode is set explicitly because the stream creates the file under the umask of the test
      // process.
      ASSERT_EQ(::chmod(path.c_str(), *c.before), 0);
    }
    // The umask belongs to the whole process, so it is changed just around the dump and then put
    // back.
    const mode_t saved = ::umask(c.umask);
    c.write(screen, path);
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after) << std::oct << (st.st_mode & 07777);
    // "an older dump" is 13 bytes long, so a larger file shows that the old content was replaced.
    EXPECT_GT(st.st_size, 13) << "the dump did not take the place";
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace homeport
