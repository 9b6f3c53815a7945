// homepanel as a user runs it headless: a script in, exit status, screen and picture out.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct HeadlessRun {
  fs::path dir;
  int status = -1;
  std::string errors;

  explicit HeadlessRun(const std::string& name) : dir(fs::temp_directory_path() / ("homepanel-" + name)) {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // Runs the script; "@" in it stands for this run's folder.
  int run(std::string script, const std::string& extra = "") {
    for (std::size_t at = script.find('@'); at != std::string::npos; at = script.find('@', at)) {
      script.replace(at, 1, dir.string() + "/");
    }
    std::ofstream(dir / "script.txt") << script;
    const std::string cmd = std::string(HOMEPANEL_BIN) + " --headless --script " + (dir / "script.txt").string() +
                            " --printer " + (dir / "printer.txt").string() + " " + extra + " 2>" +
                            (dir / "stderr.txt").string();
    const int raw = std::system(cmd.c_str());
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    errors = read("stderr.txt");
    return status;
  }
  std::string read(const std::string& file) const {
    std::ifstream in(dir / file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> rows(const std::string& file) const {
    std::vector<std::string> out;
    std::istringstream in(read(file));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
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
