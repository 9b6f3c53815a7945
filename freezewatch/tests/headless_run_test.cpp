// freezewatch as a user runs it headless: a script in; the printer file, the screens,
// the pictures and the sound out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/screen_dumps.h"
#include "headless_run.h"

namespace {

namespace fs = std::filesystem;

struct HeadlessRun : homeport::testing::HeadlessRun {
  // The prefix puts the program's name into the run's name, so each test passes only its own short
  // one.
  explicit HeadlessRun(const std::string& name)
      : homeport::testing::HeadlessRun(FREEZEWATCH_BIN, "freezewatch-" + name) {}
  homeport::Picture picture(const std::string& file) const { return homeport::readSnapshot(path(file)); }
};

// 27 characters, the length each substr(7, 27) below cuts out; a new wording needs a new count
// there.
const std::string kAlarmLine = "OUTSIDE TEMP BELOW FREEZING";

TEST(FreezeWatchHeadless, TwoColdSpellsGiveTwoAlarms) {
  HeadlessRun r("spells");
  // The beeps hold up the time by 0.88 s, so the alarm at second 2 prints at 06:30:02.88, which
  // reads as 06:30:03, and the one at second 9 as 06:30:10. The screens are taken two seconds
  // after their change, when the beeps are over.
  ASSERT_EQ(r.run("clock 2026-01-15 06:30:00.00\n"
                  "at 0 axis 0 68\n"
                  "at 0 axis 1 45\n"
                  "at 1 snapshot @armed.png\n"
                  "at 2 axis 1 32          # the alarm; its time is read after the beeps\n"
                  "at 4 screen @alarm.txt\n"
                  "at 5 axis 1 40          # the alarm line goes\n"
                  "at 6 axis 1 25          # the same spell: nothing more\n"
                  "at 7 screen @quiet.txt\n"
                  "at 8 axis 1 51          # re-armed\n"
                  "at 9 axis 1 9           # the next spell\n"
                  "at 11 key q\n",
                  "--sound-log " + r.path("sound.txt")),
            0)
      << r.errors;
  EXPECT_EQ(r.read("printer.txt"), "OUTSIDE TEMPERATURE IS BELOW FREEZING\r\n"
                                   "TEMPERATURE IS  32  AT 06:30:03\r\n"
                                   "OUTSIDE TEMPERATURE IS BELOW FREEZING\r\n"
                                   "TEMPERATURE IS  9  AT 06:30:10\r\n");

  // Rows count from 0 here, so alarm[21] is screen row 22.
  const auto alarm = r.rows("alarm.txt");
  ASSERT_EQ(alarm.size(), 25U);
  EXPECT_EQ(alarm[4].substr(7, 26), "INSIDE ROOM TEMPERATURE /F");
  EXPECT_EQ(alarm[7].substr(18, 4), " 68 ");
  EXPECT_EQ(alarm[13].substr(7, 26), "OUTSIDE AIR TEMPERATURE /F");
  EXPECT_EQ(alarm[16].substr(18, 4), " 32 ");
  EXPECT_EQ(alarm[21].substr(7, 27), kAlarmLine);
  const auto quiet = r.rows("quiet.txt");
  EXPECT_EQ(quiet[16].substr(18, 4), " 25 ");
  // The 40 degrees wiped the line without re-arming, so the 25 after it draws nothing here
  // although it freezes.
  EXPECT_EQ(quiet[21], std::string(40, ' '));

  // Yellow text on dark grey.
  const auto armed = r.picture("armed.png");
  EXPECT_EQ(armed.at(0, 0), homeport::adapterColour(8));
  bool yellow = false;
  // The 8 by 8 cell of text column 7, row 4, both from 0: 7 * 8 = 56 and 4 * 8 = 32. One yellow
  // pixel is enough, so the shape of the letter does not matter.
  for (int x = 56; x < 64; ++x) {
    for (int y = 32; y < 40; ++y) yellow = yellow || armed.at(x, y) == homeport::adapterColour(14);
  }
  EXPECT_TRUE(yellow) << "the I of the inside label";

  // Each alarm is one 800 Hz tone of five beeps without a gap, from the pass that
  // read the freezing value.
  const auto sound = r.rows("sound.txt");
  ASSERT_EQ(sound.size(), 10U);
  for (const long alarmSecond : {2L, 9L}) {
    const std::size_t first = alarmSecond == 2 ? 0 : 5;
    long start = 0, ticks = 0, hz = 0;
    ASSERT_EQ(std::sscanf(sound[first].c_str(), "%ld %ld %ld", &start, &ticks, &hz), 3);
    // The log counts 1193182 / 2048, about 583, ticks a second. Second 2 is tick 1165, so the
    // first beep may start on ticks 1165-1169, a margin under 9 ms for the pass to see the new
    // value.
    EXPECT_GE(start, alarmSecond * 1193182 / 2048);
    EXPECT_LT(start, alarmSecond * 1193182 / 2048 + 5);
    for (std::size_t i = 0; i < 5; ++i) {
      // Each start lies exactly 128 ticks, about 0.22 s, after the last, which is also how long a
      // beep lasts; that leaves no gap.
      EXPECT_EQ(sound[first + i], std::to_string(start + 128 * static_cast<long>(i)) + " 128 800");
    }
  }
}

TEST(FreezeWatchHeadless, WithNoPrinterPortTheMessageStandsAtTheTopUntilReArmed) {
  HeadlessRun r("no-port");
  ASSERT_EQ(r.run("clock 2026-01-15 06:30:00.00\n"
                  "at 0 axis 0 68\n"
                  "at 0 axis 1 20\n"
                  "at 2 screen @message.txt\n"
                  "at 3 axis 1 60          # straight to above 50\n"
                  "at 4 screen @rearmed.txt\n"
                  "at 5 axis 1 20          # the next spell fails the same way\n"
                  "at 7 screen @again.txt\n"
                  "at 8 key Q\n",
                  "--printer none"),
            0)
      << r.errors;
  EXPECT_FALSE(fs::exists(r.dir / "printer.txt"));
  const auto message = r.rows("message.txt");
  ASSERT_EQ(message.size(), 25U);
  // The message has 79 characters: 40 fill row 1 and 39 go to row 2, whose last column stays
  // blank. It ends above the inside label on row 4, and nothing scrolls.
  EXPECT_EQ(message[0], std::string(40, ' '));
  EXPECT_EQ(message[1], "      Your printer is off line!!!!!     ");
  EXPECT_EQ(message[2], "    Fix to  see the demo in best action ");
  EXPECT_EQ(message[4].substr(7, 26), "INSIDE ROOM TEMPERATURE /F");
  EXPECT_EQ(message[21].substr(7, 27), kAlarmLine);
  const auto rearmed = r.rows("rearmed.txt");
  // The re-arming pass draws the top band, pixel rows 2-30, which covers both message rows (8-23).
  EXPECT_EQ(rearmed[1], std::string(40, ' '));
  EXPECT_EQ(rearmed[2], std::string(40, ' '));
  EXPECT_EQ(rearmed[21].substr(7, 27), kAlarmLine) << "a re-arm from freezing leaves the alarm line";
  // All 25 rows must match the first failure, so a second one may neither shift the layout nor
  // leave anything extra behind.
  EXPECT_EQ(r.rows("again.txt"), message);
}

TEST(FreezeWatchHeadless, AnOfflinePrinterTimesOutAndTheMessageScrollsTheScreen) {
  HeadlessRun r("offline");
  // The first character goes out after 0.88 s of beeps and is given up 20 s later, at about 20.9.
  // The screen at 20.5 therefore still shows the wait, and the new readings at 21.5 meet a watch
  // that is running again. At 30 degrees with the alarm given neither band is drawn, so the
  // message is still whole at 22.
  ASSERT_EQ(r.run("clock 2026-01-15 06:30:00.00\n"
                  "at 0 printer offline\n"
                  "at 0 axis 0 68\n"
                  "at 0 axis 1 20\n"
                  "at 20.5 screen @waiting.txt  # the beeps, then 20 s for the first character\n"
                  "at 21.5 axis 0 70\n"
                  "at 21.5 axis 1 30\n"
                  "at 22 screen @timedout.txt\n"
                  "at 23 axis 1 40\n"
                  "at 24 screen @wiped.txt\n"
                  "at 24 snapshot @wiped.png\n"
                  "at 25 printer ready\n"
                  "at 25 axis 1 60\n"
                  "at 26 screen @rearmed.txt\n"
                  "at 27 axis 1 20         # this time the printer takes the alarm\n"
                  "at 29 key q\n"),
            0)
      << r.errors;
  const auto waiting = r.rows("waiting.txt");
  ASSERT_EQ(waiting.size(), 25U);
  EXPECT_EQ(waiting[21].substr(7, 27), kAlarmLine);
  for (std::size_t row = 22; row < 25; ++row) EXPECT_EQ(waiting[row], std::string(40, ' ')) << row;

  // The message followed the alarm line, and its line end on row 24 scrolled rows 1-24.
  const auto t = r.rows("timedout.txt");
  // Labels are drawn once and move up with the scroll, while readings go to fixed rows; hence the
  // old 68 on row 6 above the new 70 on row 7.
  EXPECT_EQ(t[3].substr(7, 26), "INSIDE ROOM TEMPERATURE /F");
  EXPECT_EQ(t[6].substr(18, 4), " 68 ");  // the reading of the failing pass, left behind
  EXPECT_EQ(t[7].substr(18, 4), " 70 ");
  EXPECT_EQ(t[12].substr(7, 26), "OUTSIDE AIR TEMPERATURE /F");
  EXPECT_EQ(t[15].substr(18, 4), " 20 ");
  EXPECT_EQ(t[16].substr(18, 4), " 30 ");
  EXPECT_EQ(t[20].substr(7, 27), kAlarmLine);
  EXPECT_EQ(t[21], "      Your printer is off line!!!!!     ");
  EXPECT_EQ(t[22], "    Fix to  see the demo in best action ");

  // The alert band keeps to its pixels: the moved alarm line and the message's first
  // row go, and of its second row only the top four pixel rows between x 45 and 280.
  const auto wiped = r.rows("wiped.txt");
  // The band covers pixel rows 160-179: text rows 20 and 21 whole, and the upper half of row 22,
  // which spans 176-183.
  EXPECT_EQ(wiped[20], std::string(40, ' '));
  EXPECT_EQ(wiped[21], std::string(40, ' '));
  const auto picture = r.picture("wiped.png");
  const homeport::Rgb yellow = homeport::adapterColour(14);
  // "Left" means left over: whether yellow remains in the top or the bottom half of row 22 across
  // the band's width.
  bool topLeft = false, bottomLeft = false;
  for (int x = 45; x <= 280; ++x) {
    for (int y = 176; y < 180; ++y) topLeft = topLeft || picture.at(x, y) == yellow;
    for (int y = 180; y < 184; ++y) bottomLeft = bottomLeft || picture.at(x, y) == yellow;
  }
  EXPECT_FALSE(topLeft);
  EXPECT_TRUE(bottomLeft);
  EXPECT_EQ(wiped[22].substr(0, 6), "    Fi");  // left of the band
  EXPECT_EQ(wiped[22].substr(35), "tion ");     // right of it

  // The top band, at the re-arm, wipes the moved inside label.
  EXPECT_EQ(r.rows("rearmed.txt")[3], std::string(40, ' '));
  // The alarm that timed out put nothing on paper. The one at second 27 reads its time at 27.88,
  // printed as 28.
  EXPECT_EQ(r.read("printer.txt"), "OUTSIDE TEMPERATURE IS BELOW FREEZING\r\n"
                                   "TEMPERATURE IS  20  AT 06:30:28\r\n");
}

TEST(FreezeWatchHeadless, OnlyQOrLowerCaseQEndsTheRun) {
  HeadlessRun r("keys");
  // Status 0 before the limit means the Q ended the run, and that the "a" typed ahead of it did
  // not get in its way.
  EXPECT_EQ(r.run("at 0.1 type \"aQ\"\nat 0.1 key F1\n", "--time-limit 5"), 0) << r.errors;
  // With neither form of q among the keys the run lasts to its two-second limit, which ends it
  // with status 124.
  EXPECT_EQ(r.run("at 0.1 type \"ab\"\nat 0.1 key F1\n", "--time-limit 2"), 124) << r.errors;
}

}  // namespace
