// homepanel as a user runs it headless: a script in, exit status, screen and picture out.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "files/screen_dumps.h"
#include "headless_run.h"

namespace {

namespace fs = std::filesystem;

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(HOMEPANEL_BIN, "homepanel-" + name) {}
};

TEST(HomePanelHeadless, ReadoutsFollowTheAxesOnePassLateAndQEndsTheRun) {
  HeadlessRun r("follow");
  // Each pass polls a key and samples the axes once: about 2 ms of virtual time.
  ASSERT_EQ(r.run("clock 2026-12-22 10:15:30.00\n"
                  "at 0.5 screen @before.txt\n"
                  "at 1 axis 0 72\n"
                  "at 1 axis 1 30\n"
                  "at 1.5 screen @after.txt\n"
                  "at 1.5 snapshot @after.png\n"
                  "at 2 key q\n"
                  "at 3 screen @ended.txt\n"),
            0)
      << r.errors;
  const auto before = r.rows("before.txt");
  ASSERT_EQ(before.size(), 25U);
  EXPECT_EQ(before[3].substr(29, 6), " 0   F");
  EXPECT_EQ(before[7].substr(29, 7), "-25   F");
  EXPECT_EQ(before[11].substr(29, 5), " 0  %");
  EXPECT_EQ(before[1].substr(1, 5), "ATTIC");
  const auto after = r.rows("after.txt");
  EXPECT_EQ(after[3].substr(29, 7), " 72   F");
  EXPECT_EQ(after[7].substr(29, 7), " 47   F");
  EXPECT_EQ(after[11].substr(29, 6), " 30  %");
  EXPECT_TRUE(fs::exists(r.dir / "after.png"));
  // After Q the start text mode is back: an empty 80-column screen.
  const auto ended = r.rows("ended.txt");
  ASSERT_EQ(ended.size(), 25U);
  EXPECT_EQ(ended[0], std::string(80, ' '));
}

TEST(HomePanelHeadless, OtherKeysAreIgnoredAndUpperCaseQAlsoQuits) {
  HeadlessRun r("keys");
  EXPECT_EQ(r.run("at 0.1 type \"xQ\"\nat 0.2 key F1\n", "--time-limit 5"), 0) << r.errors;
}

TEST(HomePanelHeadless, TimeLimitAndBadScriptsHaveTheirOwnStatus) {
  HeadlessRun r("limits");
  EXPECT_EQ(r.run("at 0 axis 0 50\n", "--time-limit 0.5"), 124);
  EXPECT_EQ(r.run("at 0 axis 4 50\n"), 2);
  EXPECT_NE(r.errors.find("script line 1"), std::string::npos) << r.errors;
  EXPECT_EQ(r.run("", "--bogus"), 2);
  EXPECT_NE(r.errors.find("--bogus"), std::string::npos) << r.errors;
}

}  // namespace

namespace {

// A day, a night and a morning, as a user would run them.
TEST(HomePanelHeadless, ADayANightAndAMorning) {
  HeadlessRun r("day");
  ASSERT_EQ(r.run("clock 2026-12-22 10:15:30.00\n"
                  "at 0 axis 0 91          # attic and ceiling fans on\n"
                  "at 0 axis 1 24          # dark: lights and grow lights on\n"
                  "at 5 screen @day.txt\n"
                  "at 20 axis 0 70         # the fans go off...\n"
                  "at 20 axis 1 50\n"
                  "at 30 axis 0 95         # ...and on again at 10:16:00\n"
                  "at 40 button A1 down    # the garage door\n"
                  "at 40.1 snapshot @garage-held.png\n"
                  "at 40.2 button A1 up\n"
                  "at 41 snapshot @garage-after.png\n"
                  "at 100 screen @bedtime-tune.txt\n"
                  "at 115 axis 0 47        # cold in the night: hot water, but not logged yet\n"
                  "at 120 screen @night.txt\n"
                  "at 120 snapshot @night.png\n"
                  "at 160 screen @wakeup-tune.txt\n"
                  "at 160 snapshot @wakeup-tune.png\n"
                  "at 180 screen @morning.txt\n"
                  "at 190 key q\n",
                  "--sound-log " + (r.dir / "sound.txt").string()),
            0)
      << r.errors;

  EXPECT_EQ(r.read("printer.txt"), "ATTIC FAN ON AT 10:15:30  ATTIC TEMP IS  91 \r\n"
                                   "LIVING AREA CEILING FAN ON AT 10:15:30  LIVING ROOM TEMP IS  91 \r\n"
                                   "GREENHOUSE GROW LIGHTS ARE ON AT 10:15:30  DAYLIGHT IS A  24 \r\n"
                                   "ATTIC FAN ON AT 10:16:00  ATTIC TEMP IS  95 \r\n"
                                   "LIVING AREA CEILING FAN ON AT 10:16:00  LIVING ROOM TEMP IS  95 \r\n"
                                   // The time of day is rounded to the second, so the night ends at 10:17:59.50;
                                   // three beeps and the wake-up tune take 20.9 s more.
                                   "HOTWATER HEATER ON AT 10:18:20  WATER TEMP IS  127 \r\n");

  const auto day = r.rows("day.txt");
  EXPECT_EQ(day[15].substr(27, 8), " 2  MIN.");
  EXPECT_EQ(day[13].substr(27, 13), "TIME TILL BED");
  const auto tune = r.rows("bedtime-tune.txt");
  EXPECT_EQ(tune[15].substr(27, 8), " 0  MIN.");
  EXPECT_EQ(tune[13].substr(26, 13), " SNOOZE TIME ");
  const auto night = r.rows("night.txt");
  EXPECT_EQ(night[15].substr(27, 8), " 1  MIN.");
  EXPECT_EQ(night[3].substr(29, 7), " 47   F");  // readouts follow the sensor at night
  const auto wake = r.rows("wakeup-tune.txt");
  EXPECT_EQ(wake[13].substr(26, 13), " WAKEUP CALL ");
  EXPECT_EQ(wake[15].substr(27, 8), " 0  MIN.");
  const auto morning = r.rows("morning.txt");
  EXPECT_EQ(morning[13].substr(26, 13), "DAYTIME      ");
  EXPECT_EQ(morning[15].substr(27, 8), " 2  MIN.");

  // Pictures: blue 0000AA, green 00AA00, red AA0000 (palette 0 on blue).
  const homeport::Rgb green{0x00, 0xAA, 0x00}, red{0xAA, 0x00, 0x00}, blue{0x00, 0x00, 0xAA};
  EXPECT_EQ(homeport::readSnapshot((r.dir / "garage-held.png").string()).at(138, 181), green);
  EXPECT_EQ(homeport::readSnapshot((r.dir / "garage-after.png").string()).at(138, 181), red);
  const auto nightPicture = homeport::readSnapshot((r.dir / "night.png").string());
  EXPECT_EQ(nightPicture.at(130, 124), green);  // the alarms armed for the night
  EXPECT_EQ(nightPicture.at(210, 171), green);  // and the lawn watered
  EXPECT_EQ(nightPicture.at(65, 11), green);    // the attic fan was on at bedtime and stays so
  const auto wakePicture = homeport::readSnapshot((r.dir / "wakeup-tune.png").string());
  EXPECT_EQ(wakePicture.at(204, 101), green);  // the wake-up banner
  EXPECT_EQ(wakePicture.at(203, 101), blue);

  // The sound: three beeps at bedtime, when the clock first reads 10:17:00 (89.5 s
  // in), and the tune right after them.
  const auto sound = r.rows("sound.txt");
  ASSERT_GE(sound.size(), 5U);
  const long bedtimeTick = 895L * 1193182 / 20480;  // 52 143 ticks
  long start = 0, ticks = 0, hz = 0;
  ASSERT_EQ(std::sscanf(sound[0].c_str(), "%ld %ld %ld", &start, &ticks, &hz), 3);
  EXPECT_GE(start, bedtimeTick);
  EXPECT_LT(start, bedtimeTick + 10);
  EXPECT_EQ(ticks, 128);
  EXPECT_EQ(hz, 800);
  EXPECT_EQ(sound[1], std::to_string(start + 128) + " 128 800");
  EXPECT_EQ(sound[2], std::to_string(start + 256) + " 128 800");
  // "T120 MN O3 C4": C of octave 3 for 254 ticks, then 36 silent.
  EXPECT_EQ(sound[3], std::to_string(start + 384) + " 254 523");
  EXPECT_EQ(sound[4], std::to_string(start + 638) + " 36 0");
}

}  // namespace
