// The files a run writes, each checked before any of them is made or changed: catdoor's
// command lines that are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "headless_run.h"

namespace {

constexpr const char* kHeldFlap = "clock 2026-12-22 07:30:00.00\nat 0 button A1 down\n";

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(CATDOOR_BIN, "catdoor-" + name) {}
};

// A command line that is refused leaves every file as it was: each output is checked
// before any is made or changed.
TEST(CatDoorPrinter, ARefusedRunMakesOrChangesNoFile) {
  HeadlessRun r("refused");
  struct Case {
    std::string options;
    std::string script;
    std::string told;
  };
  const std::string kept = r.path("kept.txt"), made = r.path("made.txt"), missing = r.path("nope") + "/";
  const Case cases[] = {
      {"--sound-log " + kept + " --printer " + missing + "x", "", "cannot use the printer file " + missing + "x"},
      {"--printer " + made + " --sound-wav " + missing + "x.wav", "", "WAV file " + missing + "x.wav"},
      {"--printer " + made + " --sound-log " + r.dir.string(), "", "sound log " + r.dir.string() + ": it is a folder"},
      {"--printer " + made + " --sound-log " + kept, "at 1 snapshot " + missing + "x.png\n",
       "script line 3: cannot write " + missing + "x.png"},
      {"--printer device:" + kept, "", "not a character device"},
      // A recording is never written after what a file holds.
      {"--printer " + made + " --record " + kept, "", "recording " + kept + ": the file is not empty"},
  };
  for (const Case& c : cases) {
    std::ofstream(r.dir / "kept.txt") << "kept\n";
    std::filesystem::remove(made);
    EXPECT_EQ(r.run(std::string(kHeldFlap) + c.script, c.options + " --time-limit 1"), 2) << c.options;
    EXPECT_NE(r.errors.find(c.told), std::string::npos) << c.options << ": " << r.errors;
    EXPECT_EQ(r.read("kept.txt"), "kept\n") << c.options;
    EXPECT_FALSE(std::filesystem::exists(made)) << c.options;
  }
}

}  // namespace
