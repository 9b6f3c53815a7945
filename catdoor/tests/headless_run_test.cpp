// catdoor as a user runs it headless: a script in; the printer file, the screens and
// the exit status out. A pass of the outing wait polls the keys and reads the switch,
// 2 ms; a pass of the return wait reads the switch only, 1 ms. Both waits read the
// switch on the even milliseconds here, so a closure of 1 ms from an even millisecond
// is seen once.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "files/screen_dumps.h"
#include "headless_run.h"

namespace {

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(CATDOOR_BIN, "catdoor-" + name) {}
};

TEST(CatDoorHeadless, OutingsAndReturnsAlternateAndAQueuedQEndsTheRunAfterTheReturn) {
  HeadlessRun r("session");
  ASSERT_EQ(r.run("clock 2026-12-22 07:30:00.00\n"
                  "at 0.5 screen @start.txt\n"
                  "at 5.0003 button A1 down   # between two readings: not seen\n"
                  "at 5.0008 button A1 up\n"
                  "at 12 button A1 down\n"
                  "at 12.001 button A1 up\n"
                  "at 13 screen @out.txt\n"
                  "at 13 snapshot @out.png\n"
                  "at 20 type \"x\"          # the return wait does not read it\n"
                  "at 60 button A1 down\n"
                  "at 60.001 button A1 up\n"
                  "at 61 screen @in.txt\n"
                  "at 95.5 button A1 down     # 07:31:35.50 reads as 07:31:36\n"
                  "at 95.501 button A1 up\n"
                  "at 96 screen @out-again.txt\n"
                  "at 100 type \"xQ\"        # read after the next return, one per pass\n"
                  "at 150 button A1 down\n"
                  "at 150.001 button A1 up\n",
                  "--time-limit 300"),
            0)
      << r.errors;
  EXPECT_EQ(r.read("printer.txt"), "THE CAT IS OUT AT 07:30:12\r\n"
                                   "THE CAT IS IN AT 07:31:00\r\n"
                                   "THE CAT IS OUT AT 07:31:36\r\n"
                                   "THE CAT IS IN AT 07:32:30\r\n");

  const auto start = r.rows("start.txt");
  ASSERT_EQ(start.size(), 25U);
  EXPECT_EQ(start[3], "     CAT MONITOR AND STATUS REPORT      ");
  EXPECT_EQ(start[13], "     THE CAT IS                         ");
  struct Screen {
    const char* file;
    std::string row14;
  };
  const Screen screens[] = {
      {"out.txt", "     THE CAT IS  OUT AT 07:30:12        "},
      {"in.txt", "     THE CAT IS  IN AT  07:31:00        "},
      {"out-again.txt", "     THE CAT IS  OUT AT 07:31:36        "},
  };
  for (const Screen& s : screens) {
    const auto rows = r.rows(s.file);
    ASSERT_EQ(rows.size(), 25U) << s.file;
    EXPECT_EQ(rows[3], start[3]) << s.file;
    EXPECT_EQ(rows[13], s.row14) << s.file;
    for (std::size_t i = 14; i < rows.size(); ++i)
      EXPECT_EQ(rows[i], std::string(40, ' ')) << s.file << " row " << i + 1;
  }

  // Light grey on green: the top-left pixel is background, the "C" of the title
  // (row 4, column 6) has grey in its first column of pixels.
  const auto picture = homeport::readSnapshot(r.path("out.png"));
  const homeport::Rgb green{0x00, 0xAA, 0x00}, grey{0xAA, 0xAA, 0xAA};
  EXPECT_EQ(picture.at(0, 0), green);
  bool greyInC = false;
  for (int y = 24; y < 32; ++y) greyInC = greyInC || picture.at(40, y) == grey || picture.at(41, y) == grey;
  EXPECT_TRUE(greyInC);
}

// A tap on the flap is down until the outing wait has read it once: one outing, and
// the return wait finds the flap shut. Held for 150 ms, the flap is read closed pass
// after pass, an outing and a return each time.
TEST(CatDoorHeadless, ATapOnTheFlapIsOneOutingWhereAHoldIsMany) {
  HeadlessRun tap("tap");
  ASSERT_EQ(tap.run("clock 2026-12-22 07:30:00.00\n"
                    "at 1 button A1 tap\n"
                    "at 2 screen @tap.txt\n"
                    "at 3 end\n"),
            0)
      << tap.errors;
  EXPECT_EQ(tap.read("printer.txt"), "THE CAT IS OUT AT 07:30:01\r\n");
  const auto rows = tap.rows("tap.txt");
  ASSERT_EQ(rows.size(), 25U);
  EXPECT_EQ(rows[13], "     THE CAT IS  OUT AT 07:30:01        ");
  for (std::size_t i = 14; i < rows.size(); ++i) EXPECT_EQ(rows[i], std::string(40, ' ')) << "row " << i + 1;

  HeadlessRun held("held");
  ASSERT_EQ(held.run("clock 2026-12-22 07:30:00.00\n"
                     "at 1 button A1 down\n"
                     "at 1.15 button A1 up\n"
                     "at 3 end\n"),
            0)
      << held.errors;
  const std::string printed = held.read("printer.txt");
  const auto count = [&printed](const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_GT(count("THE CAT IS OUT AT 07:30:01\r\n"), 10U) << printed;
  EXPECT_GT(count("THE CAT IS IN AT 07:30:01\r\n"), 10U) << printed;
}

TEST(CatDoorHeadless, APrinterThatIsOfflineEndsTheRunAfterTheScreenLine) {
  HeadlessRun r("offline");
  EXPECT_EQ(r.run("clock 2026-12-22 07:30:00.00\n"
                  "at 1 printer offline\n"
                  "at 12 button A1 down\n"
                  "at 12.001 button A1 up\n"
                  "at 60 screen @ended.txt\n",
                  "--time-limit 300"),
            1);
  EXPECT_EQ(r.read("printer.txt"), "");
  EXPECT_NE(r.errors.find("Device Timeout at address "), std::string::npos) << r.errors;
  const auto ended = r.rows("ended.txt");
  ASSERT_EQ(ended.size(), 25U);
  // The report stays on the graphics screen, below the event it could not print.
  EXPECT_EQ(ended[13], "     THE CAT IS  OUT AT 07:30:12        ");
  EXPECT_EQ(ended[15].rfind("Device Timeout at address ", 0), 0U) << ended[15];
}

}  // namespace
