// The runner as a user meets it: --digest at the end of a run, a run recorded with
// --record, and a recording replayed headless, checked with --verify, cut short or
// refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "events/grammar.h"
#include "headless_run.h"
#include "recording/run_digest.h"

namespace {

using homeport::testing::HeadlessRun;

// A morning of the panel: lines printed at the start and, when the fans come on
// again, at 30 s; the bedtime tune.
const std::string kMorning = "clock 2026-12-22 10:15:30.00\n"
                             "at 0 axis 0 91\n"
                             "at 0 axis 1 24\n"
                             "at 20 axis 0 70\n"
                             "at 30 axis 0 95\n"
                             "at 110 key q\n";

// The digest line on standard error, or an empty one.
std::string digestLine(const std::string& errors) {
  std::string found;
  for (std::size_t at = 0; at < errors.size();) {
    const std::size_t end = std::min(errors.find('\n', at), errors.size());
    const std::string line = errors.substr(at, end - at);
    if (line.starts_with("digest ")) {
      EXPECT_EQ(found, "") << "a second digest line";
      found = line;
    }
    at = end + 1;
  }
  return found;
}

// A recording of `script` as homepanel writes one: its header, its lines, a comment for
// each line `printed`, and `digest` last.
std::string recordingOf(const std::string& script, const std::string& printed, const std::string& digest) {
  std::string text = "# homeport recording: replay it with  homepanel --headless --script FILE --verify\n"
                     "recording homepanel 0.1\n" +
                     script;
  int number = 0;
  for (std::size_t at = 0, end; (end = printed.find("\r\n", at)) != std::string::npos; at = end + 2) {
    text += std::string(homeport::kPrinterLineComment) + std::to_string(++number) + ": " +
            homeport::commentText(printed.substr(at, end - at)) + "\n";
  }
  return text + digest + "\n";
}

TEST(RunnerDigest, TheSameRunGivesTheSameLineAndAnotherScriptAnother) {
  HeadlessRun r(HOMEPANEL_BIN, "digest-same");
  ASSERT_EQ(r.run(kMorning, "--digest"), 0) << r.errors;
  const std::string first = digestLine(r.errors);
  ASSERT_NE(first, "") << r.errors;
  // Read back by the grammar, it names the outputs the run had.
  const homeport::Script parsed = homeport::parseScript(first);
  ASSERT_TRUE(parsed.digest);
  EXPECT_EQ(parsed.digest->printerLines, 5U);
  EXPECT_GT(parsed.digest->soundParts, 0U);
  EXPECT_EQ(parsed.digest->status, 0);

  ASSERT_EQ(r.run(kMorning, "--digest"), 0) << r.errors;
  EXPECT_EQ(digestLine(r.errors), first);

  std::string warmer = kMorning;
  warmer.replace(warmer.find("axis 0 95"), 9, "axis 0 96");
  ASSERT_EQ(r.run(warmer, "--digest"), 0) << r.errors;
  const std::string other = digestLine(r.errors);
  EXPECT_NE(other, "");
  EXPECT_NE(other, first);

  // The status is the run's final one: the time limit's here.
  ASSERT_EQ(r.run(kMorning, "--digest --time-limit 50"), 124) << r.errors;
  EXPECT_TRUE(digestLine(r.errors).ends_with(" status 124")) << r.errors;
}

// A recording replays to its digest; with one value edited the replay says which
// printed line parted from it.
TEST(RunnerDigest, VerifyPassesTheRecordedRunAndNamesTheFirstLineOfAnEditedOne) {
  HeadlessRun r(HOMEPANEL_BIN, "digest-verify");
  ASSERT_EQ(r.run(kMorning, "--digest"), 0) << r.errors;
  const std::string recording = recordingOf(kMorning, r.read("printer.txt"), digestLine(r.errors));
  std::filesystem::remove(r.path("printer.txt"));

  EXPECT_EQ(r.run(recording, "--verify"), 0) << r.errors;
  EXPECT_NE(r.errors.find("replay verified"), std::string::npos) << r.errors;

  std::string edited = recording;
  edited.replace(edited.find("at 30 axis 0 95"), 15, "at 30 axis 0 96");
  EXPECT_EQ(r.run(edited, "--verify"), 3) << r.errors;
  EXPECT_NE(r.errors.find("replay diverged: printer line 4: recorded 'ATTIC FAN ON AT 10:16:00  ATTIC TEMP IS  95 ', "
                          "replayed 'ATTIC FAN ON AT 10:16:00  ATTIC TEMP IS  96 '"),
            std::string::npos)
      << r.errors;
}

// A recording killed before its digest line plays up to its last line, at that line's
// time, and ends there well, saying so.
TEST(RunnerDigest, ARecordingCutShortEndsAtItsLastLine) {
  HeadlessRun r(HOMEPANEL_BIN, "digest-cut");
  ASSERT_EQ(r.run("recording homepanel 0.1\n"
                  "clock 2026-12-22 10:15:30.00\n"
                  "at 0 axis 0 91\n"
                  "at 0 axis 1 24\n"
                  "at 29 axis 0 95\n"
                  "at 29.5 screen @last.txt   # the last line, at 29.5\n",
                  "--time-limit 60"),
            0)
      << r.errors;
  EXPECT_EQ(r.errors,
            "homepanel: " + r.path("script.txt") +
                " has no digest line, as its run was cut short: it is replayed up to its last line, line 6\n");
  // 95 was read at 29 s, but the end came before the clock reached 10:16:00.
  const std::string printed = r.read("printer.txt");
  EXPECT_NE(printed.find("TEMP IS  91"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("10:16:00"), std::string::npos) << printed;
  EXPECT_EQ(r.rows("last.txt").size(), 25U);
}

// A recording that cannot be replayed as asked is refused before anything is written.
TEST(RunnerDigest, ARecordingReplayedAgainstItsRunIsRefused) {
  HeadlessRun r(HOMEPANEL_BIN, "digest-refused");
  const std::string lines = "clock 2026-12-22 10:15:30.00\nat 1 key q\n";
  struct Case {
    std::string script;
    std::string options;
    std::string says;
  };
  const Case cases[] = {
      {"recording catdoor 0.1\n" + lines, "", "is a recording of catdoor: replay it with catdoor"},
      {"recording homepanel 0.1 --printer none\n" + lines, "",
       "is a recording of a run without a printer port: leave out --printer"},
      {"recording homepanel 0.1\n" + lines, "--printer none",
       "is a recording of a run with a printer port: its replay needs one, not --printer none"},
      {"recording homepanel 0.1\n" + lines, "--verify", "has no digest line, as its run was cut short"},
      {lines, "--verify", "is no recording"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r.run(c.script, c.options), 2) << c.says;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_FALSE(std::filesystem::exists(r.path("printer.txt"))) << c.says;
  }
}

// A recording of a run without a printer port gives its replay none, with no
// --printer said: the program meets Device Unavailable and no file is printed.
TEST(RunnerDigest, ARecordingWithoutAPrinterPortIsReplayedWithoutOne) {
  HeadlessRun r(CATDOOR_BIN, "digest-no-printer");
  std::ofstream(r.dir / "script.txt") << "recording catdoor 0.1 --printer none\n"
                                         "clock 2026-12-22 07:30:00.00\n"
                                         "at 1 button A1 tap\n"
                                         "at 5 end\n";
  const std::string home = r.path("home");
  const std::string cmd = "HOME=" + home + " XDG_STATE_HOME=" + home + " " + CATDOOR_BIN + " --headless --script " +
                          r.path("script.txt") + " 2>" + r.path("stderr.txt") + " </dev/null";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_NE(r.read("stderr.txt").find("Device Unavailable"), std::string::npos) << r.read("stderr.txt");
  EXPECT_FALSE(std::filesystem::exists(home));
}

// A headless run driven by the console is not repeatable, as each command takes effect
// when it is read; its recording is. Replayed, it gives the same printer bytes and
// sound, and --verify says so; the same for a run the time limit ended, whose status
// the recording gives back. An edited recording names where its replay parts from it.
TEST(RunnerRecord, ARecordedRunReplaysToTheSameBytesAndItsStatus) {
  HeadlessRun r(HOMEPANEL_BIN, "record-replay");
  std::ofstream(r.dir / "console.txt") << "axis 0 91\naxis 1 24\n";
  const struct {
    const char* what;
    std::string script;
    std::string options;
    int status;
    std::string end;
  } cases[] = {
      {"the console, then the quit key", "clock 2026-12-22 10:15:30.00\nat 30 axis 0 95\nat 110 key q\n",
       "--console " + r.path("console.txt"), 0, " end\n"},
      {"the time limit", kMorning, "--time-limit 50", 124, " end 124\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* file : {"run.rec", "printer.txt", "sound.txt"}) std::filesystem::remove(r.path(file));
    ASSERT_EQ(r.run(c.script, c.options + " --record " + r.path("run.rec") + " --sound-log " + r.path("sound.txt")),
              c.status)
        << r.errors;
    const std::string recording = r.read("run.rec");
    EXPECT_TRUE(recording.starts_with("# homeport recording: replay it with  homepanel --headless --script FILE "
                                      "--verify\nrecording homepanel "))
        << recording;
    EXPECT_NE(recording.find("\nclock 2026-12-22 10:15:30.00\n"), std::string::npos) << recording;
    EXPECT_NE(recording.find(c.end + "# screen row 1: "), std::string::npos) << recording;
    const std::string printed = r.read("printer.txt"), sound = r.read("sound.txt");
    ASSERT_NE(printed, "");
    for (const char* file : {"printer.txt", "sound.txt"}) std::filesystem::remove(r.path(file));

    EXPECT_EQ(r.run(recording, "--verify --sound-log " + r.path("sound.txt")), 0) << r.errors;
    EXPECT_NE(r.errors.find("replay verified"), std::string::npos) << r.errors;
    EXPECT_EQ(r.read("printer.txt"), printed);
    EXPECT_EQ(r.read("sound.txt"), sound);
  }

  std::string edited = r.read("script.txt");
  const std::size_t at = edited.find("axis 0 95");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 9, "axis 0 96");
  std::filesystem::remove(r.path("printer.txt"));
  EXPECT_EQ(r.run(edited, "--verify"), 3) << r.errors;
  EXPECT_NE(r.errors.find("replay diverged: printer line 4: recorded 'ATTIC FAN ON AT 10:16:00  ATTIC TEMP IS  95 ', "
                          "replayed 'ATTIC FAN ON AT 10:16:00  ATTIC TEMP IS  96 '"),
            std::string::npos)
      << r.errors;
}

// A recording that its file could take no further (its size limit here, a full disk
// the same way) stops at its last whole line and fails the run, which had ended well,
// with one message; what it holds replays up to that line.
TEST(RunnerRecord, ARecordingTheFileCouldNotTakeStopsAtAWholeLineAndFailsTheRun) {
  HeadlessRun r("bash -c 'ulimit -f 4 && exec \"$0\" \"$@\"' " HOMEPANEL_BIN, "record-size-limit");
  std::string script = "clock 2026-12-22 10:15:30.00\nat 0 axis 1 24\n";
  for (int i = 0; i < 400; ++i) script += "at " + std::to_string(i) + ".5 axis 0 " + std::to_string(60 + i % 40) + "\n";
  ASSERT_EQ(r.run(script + "at 420 key q\n", "--record " + r.path("run.rec")), 1) << r.errors;
  const std::string recording = r.read("run.rec");
  EXPECT_LT(recording.size(), 4096U);
  EXPECT_TRUE(recording.ends_with("\n"));
  const auto lines = std::count(recording.begin(), recording.end(), '\n');
  EXPECT_EQ(r.errors, "homepanel: recording " + r.path("run.rec") + ": File too large; it stops after its line " +
                          std::to_string(lines) + ", which it holds whole\n");
  std::filesystem::remove(r.path("printer.txt"));
  EXPECT_EQ(r.run(recording), 0) << r.errors;
  EXPECT_NE(r.errors.find("has no digest line, as its run was cut short"), std::string::npos) << r.errors;
}

}  // namespace
