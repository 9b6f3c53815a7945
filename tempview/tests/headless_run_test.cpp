// tempview as a user runs it headless: the screen it shows, and the keys that end it.
#include <gtest/gtest.h>

#include <string>

#include "files/screen_dumps.h"
#include "headless_run.h"

namespace {

// A row holding only a reading, written from column 15: sign position, digits, blank.
std::string readingRow(const std::string& cells) {
  // Fourteen blanks put the first cell in column 15, where readoutPass sets the cursor.
  std::string row = std::string(14, ' ') + cells;
  return row + std::string(40 - row.size(), ' ');
}

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(TEMPVIEW_BIN, "tempview-" + name) {}
};

TEST(TempViewHeadless, ShowsBothSensorsUnderTheirLabels) {
  HeadlessRun r("readout");
  ASSERT_EQ(r.run("at 0 axis 0 123\n"
                  "at 0 axis 1 41\n"
                  "at 1 screen @first.txt\n"
                  "at 2 axis 0 7\n"
                  "at 2 axis 1 none        # nothing connected: the old value stays\n"
                  "at 3 screen @second.txt\n"
                  "at 3 snapshot @second.png\n"
                  "at 4 key q\n"),
            0)
      << r.errors;
  const auto first = r.rows("first.txt");
  // Ends the test here if rows are missing, since the checks below index up to row 24.
  ASSERT_EQ(first.size(), 25U);
  for (const std::size_t row : {0U, 5U, 9U, 17U, 24U}) EXPECT_EQ(first[row], std::string(40, ' ')) << row;
  // Rows count from 0 here but from 1 in locateCursor, so index 4 is screen row 5.
  EXPECT_EQ(first[4], "       INSIDE ROOM TEMPERATURE /F       ");
  EXPECT_EQ(first[7], readingRow(" 123 "));
  EXPECT_EQ(first[13], "       OUTSIDE AIR TEMPERATURE /F       ");
  EXPECT_EQ(first[16], readingRow(" 41 "));
  const auto second = r.rows("second.txt");
  // The digits 123 stood in columns 16 to 18; the 7 with its blanks covers 15 to 17, so the 3
  // stays.
  EXPECT_EQ(second[7], readingRow(" 7 3 "));
  EXPECT_EQ(second[16], readingRow(" 41 "));
  EXPECT_EQ(homeport::readSnapshot(r.path("second.png")).at(0, 0), homeport::adapterColour(4));
  EXPECT_EQ(r.read("printer.txt"), "");
}

TEST(TempViewHeadless, KeysAreTakenOnePerPassAndOnlyQEndsTheRun) {
  HeadlessRun r("keys");
  // x, y and z are read and dropped before Q ends the run with 0, ahead of the 5-second limit.
  EXPECT_EQ(r.run("at 0.1 type \"xyzQ\"\nat 0.1 key Left\n", "--time-limit 5"), 0) << r.errors;
  // Without a Q the readout loop does not end by itself, so the time limit stops it with 124.
  EXPECT_EQ(r.run("at 0.1 type \"xyz\"\nat 0.1 key Left\n", "--time-limit 2"), 124) << r.errors;
}

}  // namespace
