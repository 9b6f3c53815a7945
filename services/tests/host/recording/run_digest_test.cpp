#include "recording/run_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "machine_fixture.h"

namespace homeport {
namespace {

// What a small run puts out: a printed line, a beep, a word on the screen.
struct Outputs {
  std::string printed = "HOT 91";
  Time beepAt = 0;
  int beepTicks = 0;  // a beep, or a tune's note of this many ticks
  std::string shown = "DAY";
  int status = 0;
};

RunDigest digestOf(const Outputs& o) {
  testing::MachineFixture f;
  RunDigestCollector collector;
  collector.attach(f.machine);
  f.machine.printer().text(o.printed);
  f.machine.printer().endLine();
  f.clock.advanceTo(o.beepAt);
  if (o.beepTicks == 0) {
    f.machine.sound().beep();
  } else {
    f.machine.sound().playTune("L" + std::to_string(o.beepTicks) + "C");
  }
  f.machine.screen().printText(o.shown);
  return collector.finish(f.machine, o.status);
}

// Each output has its own digest: one byte or one time changed in one of them changes
// its field and the whole, and leaves the others as they were; the same run twice
// gives the same digest.
TEST(RunDigest, EachOutputChangesItsOwnFieldAndTheWholeAndNothingElse) {
  const RunDigest base = digestOf({});
  EXPECT_EQ(digestOf({}), base);
  EXPECT_EQ(base.printerLines, 1U);
  EXPECT_EQ(base.soundParts, 1U);
  EXPECT_EQ(base.sha256.size(), 64U);
  EXPECT_EQ(base.printer.size(), 8U);

  enum class Field { printer, sound, screen, status };
  struct Case {
    const char* what;
    Outputs outputs;
    Field changes;
  };
  const Case cases[] = {
      {"one printed byte", {.printed = "HOT 92"}, Field::printer},
      {"the beep a clock unit later", {.beepAt = 1}, Field::sound},
      {"a note for a beep", {.beepTicks = 4}, Field::sound},
      {"one letter on the screen", {.shown = "DAZ"}, Field::screen},
      {"the status", {.status = 1}, Field::status},
  };
  for (const Case& c : cases) {
    const RunDigest d = digestOf(c.outputs);
    EXPECT_EQ(d.printer != base.printer, c.changes == Field::printer) << c.what;
    EXPECT_EQ(d.sound != base.sound, c.changes == Field::sound) << c.what;
    EXPECT_EQ(d.screen != base.screen, c.changes == Field::screen) << c.what;
    EXPECT_EQ(d.status != base.status, c.changes == Field::status) << c.what;
    // The status stands beside the SHA-256, which sums the outputs only.
    EXPECT_EQ(d.sha256 != base.sha256, c.changes != Field::status) << c.what;
  }
}

// Lines end at CR LF only; each is told as it ends, and the part of a line still open
// counts among the lines. A cut of the sound is in its digest, not in its parts.
TEST(RunDigest, LinesEndAtCrLfAndACutChangesTheSoundButNotItsParts) {
  const auto run = [](bool cut) {
    testing::MachineFixture f;
    RunDigestCollector collector;
    std::vector<std::pair<std::uint64_t, std::string>> heard;
    collector.onPrinterLine([&heard](std::uint64_t n, std::string_view line) { heard.emplace_back(n, line); });
    collector.attach(f.machine);
    f.machine.printer().text("A\rB");
    f.machine.printer().endLine();
    f.machine.printer().endLine();
    f.machine.printer().text("C");
    const std::vector<std::pair<std::uint64_t, std::string>> expectedHeard{{1, "A\rB"}, {2, ""}};
    EXPECT_EQ(heard, expectedHeard);
    EXPECT_EQ(collector.printerLines(), (std::vector<std::string>{"A\rB", "", "C"}));
    f.machine.sound().playTune("MBL1C");
    if (cut) f.machine.sound().stopAll(f.clock.now() + kSoundTick);
    return collector.finish(f.machine, 0);
  };
  const RunDigest whole = run(false), cut = run(true);
  EXPECT_EQ(whole.printerLines, 3U);
  EXPECT_EQ(cut.soundParts, whole.soundParts);
  EXPECT_NE(cut.sound, whole.sound);
  EXPECT_EQ(cut.printer, whole.printer);
}

TEST(RunDigest, CommentsReadBackEveryByteAndRefuseWhatCommentTextNeverWrites) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(commentBytes(commentText(all)), all);
  EXPECT_EQ(commentText("A\\B\r"), "A\\\\B\\x0D");
  for (const char* bad : {"\\", "\\q", "\\x4", "\\x4g", "\\x0d"}) EXPECT_FALSE(commentBytes(bad)) << bad;

  const RecordedOutputs outputs =
      readRecordedOutputs("recording catdoor 0.1\n"
                          "# printer line 1: THE CAT IS OUT\n"
                          "at 12 button A1 tap\n"
                          "# printer line 3 at 14.5: A\\\\B\\x0D\n"  // line 2 is not told: it reads as empty
                          "# printer line x: not a line\n"
                          "# printer line 4 no colon\n"
                          "# screen row 2: ROW  \n"
                          "# screen row 1: \n"
                          "digest ...");
  EXPECT_EQ(outputs.printerLines, (std::vector<std::string>{"THE CAT IS OUT", "", "A\\B\r"}));
  EXPECT_EQ(outputs.screenRows, (std::vector<std::string>{"", "ROW  "}));
  EXPECT_EQ(outputs.lastPrintedAt, 14 * kUnitsPerSecond + kUnitsPerSecond / 2);
}

// The first output that differs, in order printer, sound, last screen, status, in the
// words --verify says it.
TEST(RunDigest, FirstDifferenceNamesTheFirstOutputThatDiffers) {
  const RunDigest recorded{std::string(64, 'a'), 3, "11111111", 2, "22222222", "33333333", 0};
  const std::vector<std::string> lines{"A", "B", "C"}, rows{"ROW 1", "ROW 2"};
  struct Case {
    const char* what;
    RunDigest replayed;
    std::vector<std::string> replayedLines, replayedRows;
    std::optional<std::string> says;
  };
  const auto with = [&recorded](auto change) {
    RunDigest d = recorded;
    change(d);
    return d;
  };
  const Case cases[] = {
      {"the same", recorded, lines, rows, std::nullopt},
      {"a line",
       with([](RunDigest& d) { d.printer = "99999999"; }),
       {"A", "b\x01", "C"},
       rows,
       "printer line 2: recorded 'B', replayed 'b\\x01'"},
      {"a line missing",
       with([](RunDigest& d) { d.printer = "99999999", d.printerLines = 2; }),
       {"A", "B"},
       rows,
       "printer: 3 lines recorded, 2 replayed"},
      {"the bytes, not the lines", with([](RunDigest& d) { d.printer = "99999999"; }), lines, rows,
       "printer: the bytes differ (3 lines recorded and replayed)"},
      {"the printer before the sound",
       with([](RunDigest& d) { d.printer = "99999999", d.sound = "99999999"; }),
       {"A", "B", "c"},
       rows,
       "printer line 3: recorded 'C', replayed 'c'"},
      {"a part more", with([](RunDigest& d) { d.soundParts = 3, d.sound = "99999999"; }), lines, rows,
       "sound: 2 parts recorded, 3 replayed"},
      {"the parts", with([](RunDigest& d) { d.sound = "99999999"; }), lines, rows,
       "sound: the parts differ (2 recorded and replayed)"},
      {"a row",
       with([](RunDigest& d) { d.screen = "99999999"; }),
       lines,
       {"ROW 1", "ROW 3"},
       "screen row 2: recorded 'ROW 2', replayed 'ROW 3'"},
      {"the pixels", with([](RunDigest& d) { d.screen = "99999999"; }), lines, rows, "the last screen's pixels differ"},
      {"the status", with([](RunDigest& d) { d.status = 1; }), lines, rows, "the exit status: recorded 0, replayed 1"},
      {"the whole only", with([](RunDigest& d) { d.sha256 = std::string(64, 'b'); }), lines, rows,
       "the digest: recorded " + std::string(64, 'a') + ", replayed " + std::string(64, 'b')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(firstDifference(recorded, c.replayed, lines, c.replayedLines, rows, c.replayedRows), c.says) << c.what;
  }
}

}  // namespace
}  // namespace homeport
