// clockview as a user runs it headless: a script in; the screens, the picture and
// the exit status out. A pass polls the keys once, so it takes 1 ms.
#include <gtest/gtest.h>

#include <string>

#include "files/screen_dumps.h"
#include "headless_run.h"

namespace {

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(CLOCKVIEW_BIN, "clockview-" + name) {}
};

TEST(ClockViewHeadless, TheTimerFollowsTheClockAcrossTheMinuteAndQEndsTheRun) {
  HeadlessRun r("minute");
  ASSERT_EQ(r.run("clock 2026-12-22 10:15:17.00\n"
                  "at 0.2 screen @first.txt\n"
                  "at 41.6 screen @second-59.txt   # 10:15:58.60 reads as 10:15:59\n"
                  "at 42.6 screen @next-minute.txt\n"
                  "at 42.6 snapshot @next-minute.png\n"
                  "at 43 type \"x\"\n"
                  "at 43 key F1\n"
                  "at 43 type \"Q\"\n",
                  "--time-limit 100"),
            0)
      << r.errors;
  struct Screen {
    const char* file;
    std::string time, timer;
  };
  const Screen screens[] = {
      {"first.txt", "10:15:17", " 58.44  "},
      {"second-59.txt", "10:15:59", " 100.44 "},
      {"next-minute.txt", "10:16:00", " 41.44  "},
  };
  for (const Screen& s : screens) {
    const auto rows = r.rows(s.file);
    ASSERT_EQ(rows.size(), 25U) << s.file;
    EXPECT_EQ(rows[1].substr(7, 19), "CURRENT SYSTEM DATE") << s.file;
    EXPECT_EQ(rows[3].substr(12, 10), "12-22-2026") << s.file;
    EXPECT_EQ(rows[8].substr(7, 19), "CURRENT SYSTEM TIME") << s.file;
    EXPECT_EQ(rows[10].substr(14, 8), s.time) << s.file;
    EXPECT_EQ(rows[15].substr(7, 27), "CURRENT ONBOARD TIMER VALUE") << s.file;
    EXPECT_EQ(rows[18].substr(12, 8), s.timer) << s.file;
    EXPECT_EQ(rows[19], std::string(40, ' ')) << s.file;
  }
  const auto picture = homeport::readSnapshot(r.path("next-minute.png"));
  EXPECT_EQ(picture.at(0, 0), (homeport::Rgb{0xAA, 0x00, 0x00}));
}

// The date turns over at midnight, and on the last day of year 9999 (the last the
// clock line takes) the clock stops at its last hundredth instead of rolling over to a
// year 0000 that no clock line would take.
TEST(ClockViewHeadless, TheDateTurnsOverAtMidnightAndStopsAtTheEndOfYear9999) {
  struct Case {
    const char* name;
    const char* clock;
    const char* dateBefore;
    const char* dateAfter;
    const char* timeAfter;
    const char* timerAfter;
  };
  const Case cases[] = {
      {"midnight", "2026-12-31 23:59:58.00", "12-31-2026", "01-01-2027", "00:00:01", " 42.44  "},
      // 23:59:59.99, rounded as every night.
      {"year-9999", "9999-12-31 23:59:58.00", "12-31-9999", "12-31-9999", "00:00:00", " 41.44  "},
  };
  for (const Case& c : cases) {
    HeadlessRun r(c.name);
    ASSERT_EQ(r.run(std::string("clock ") + c.clock +
                        "\n"
                        "at 1 screen @before.txt\n"
                        "at 3 screen @after.txt\n"
                        "at 3 key q\n",
                    "--time-limit 10"),
              0)
        << r.errors;
    const auto before = r.rows("before.txt");
    const auto after = r.rows("after.txt");
    ASSERT_EQ(before.size(), 25U) << c.name;
    ASSERT_EQ(after.size(), 25U) << c.name;
    EXPECT_EQ(before[3].substr(12, 10), c.dateBefore) << c.name;
    EXPECT_EQ(before[10].substr(14, 8), "23:59:59") << c.name;
    EXPECT_EQ(after[3].substr(12, 10), c.dateAfter) << c.name;
    EXPECT_EQ(after[10].substr(14, 8), c.timeAfter) << c.name;
    EXPECT_EQ(after[18].substr(12, 8), c.timerAfter) << c.name;
  }
  HeadlessRun r("year-0000");
  EXPECT_EQ(r.run("clock 0000-01-01 00:00:00\n"), 2);
  EXPECT_NE(r.errors.find("script line 1: bad clock line: 0000-01-01 00:00:00 is not a real date and time"),
            std::string::npos)
      << r.errors;
}

}  // namespace
