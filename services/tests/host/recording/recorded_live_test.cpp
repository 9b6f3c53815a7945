// Live runs recorded and replayed: each program in a real terminal (tmux), driven by the
// console, the house's broker, the keyboard and a stop of its process, then its
// recording replayed headless, which must verify and give the live run's very bytes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "headless_run.h"
#include "mqtt_broker.h"
#include "tmux_session.h"

namespace homeport {
namespace {

using testing::HeadlessRun;
using testing::MqttBroker;
using testing::MqttProbe;
using testing::TmuxSession;

constexpr auto kPatience = std::chrono::seconds(30);

// A program live in a terminal of its own: its printer, sound log and recording in a
// folder, its console commands from a pipe the test holds.
class RecordedLive {
 public:
  RecordedLive(std::string program, const std::string& name, const std::string& options = "")
      : files(program, "recorded-" + name), program_(std::move(program)) {
    const std::string fifo = files.path("console");
    if (::mkfifo(fifo.c_str(), 0600) != 0) return;
    pane.emplace("recorded-" + name, 80, 26,
                 "cat " + fifo + " | env SDL_AUDIODRIVER=dummy TERM=xterm-256color COLORTERM=truecolor " + program_ +
                     " --terminal --console - --printer " + files.path("printer.txt") + " --sound-log " +
                     files.path("sound.txt") + " --record " + files.path("recording.txt") + " " + options + " 2>" +
                     files.path("stderr.txt"));
    console_ = ::open(fifo.c_str(), O_WRONLY);  // waits for cat
  }
  ~RecordedLive() {
    if (pane && !pane->commandEnded()) pane->type("q");
    closeConsole();
    if (pane) TmuxSession::waitFor([&] { return pane->commandEnded(); }, kPatience);
  }
  RecordedLive(const RecordedLive&) = delete;
  RecordedLive& operator=(const RecordedLive&) = delete;

  bool started() const { return pane.has_value() && console_ >= 0; }
  void say(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(console_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void closeConsole() {
    if (console_ >= 0) ::close(console_);
    console_ = -1;
  }
  bool shows(std::size_t row, const std::string& text) {
    return TmuxSession::waitFor([&] { return testing::rowText(pane->grid(), row).find(text) != std::string::npos; },
                                kPatience);
  }
  bool showsAnywhere(const std::string& text) {
    return TmuxSession::waitFor(
        [&] {
          const testing::PaneGrid grid = pane->grid();
          for (std::size_t row = 0; row < grid.size(); ++row) {
            if (testing::rowText(grid, row).find(text) != std::string::npos) return true;
          }
          return false;
        },
        kPatience);
  }
  std::string recording() const { return files.read("recording.txt"); }
  // A line the recording holds once the machine has carried its command out.
  bool recorded(const std::string& text) {
    return TmuxSession::waitFor([&] { return recording().find(text) != std::string::npos; }, kPatience);
  }
  bool printed(std::size_t lines) {
    return TmuxSession::waitFor([&] { return files.rows("printer.txt").size() >= lines; }, kPatience);
  }
  // The program's own process, under the pane's shell and beside its cat.
  int pid() const {
    int found = -1;
    // "[d]" keeps the pattern from matching the shell that runs pgrep itself.
    const std::string cmd = "pgrep -n -f -- '--recor[d] " + files.path("recording.txt") + "'";
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
      if (std::fscanf(p, "%d", &found) != 1) found = -1;
      ::pclose(p);
    }
    return found;
  }
  // The program stopped for `how long` and let go on, as a person's Ctrl+Z and fg would.
  void stopFor(std::chrono::milliseconds howLong) {
    const int p = pid();
    ASSERT_GT(p, 0);
    ASSERT_EQ(::kill(p, SIGSTOP), 0);
    std::this_thread::sleep_for(howLong);
    ASSERT_EQ(::kill(p, SIGCONT), 0);
  }
  void quit() {
    pane->type("q");
    closeConsole();
    ASSERT_TRUE(TmuxSession::waitFor([&] { return pane->commandEnded(); }, kPatience)) << pane->capture();
  }

  // The recording replayed headless into replay-*.txt; the dumps it took as comments
  // ("# at T snapshot FILE") are taken again, into replay-FILE's name.
  int replay(const std::string& options = "--verify") {
    std::istringstream in(recording());
    std::string script;
    for (std::string line; std::getline(in, line);) {
      const std::size_t dump = line.find(" snapshot ");
      if (line.rfind("# at ", 0) == 0 && dump != std::string::npos) {
        const std::string file = line.substr(line.rfind('/') + 1);
        line = line.substr(2, dump - 2) + " snapshot " + files.path("replay-" + file);
      }
      script += line + "\n";
    }
    std::ofstream(files.dir / "replayed.txt") << script;
    const std::string cmd = program_ + " --headless --script " + files.path("replayed.txt") + " --printer " +
                            files.path("replay-printer.txt") + " --sound-log " + files.path("replay-sound.txt") + " " +
                            options + " 2>" + files.path("replay-stderr.txt") + " </dev/null";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  std::string replayErrors() const { return files.read("replay-stderr.txt"); }
  // The recording replays, verified, to the live run's printer bytes and sound log.
  void expectAVerifiedReplay() {
    EXPECT_EQ(replay(), 0) << replayErrors() << "\n" << recording();
    EXPECT_NE(replayErrors().find("replay verified"), std::string::npos) << replayErrors();
    expectTheSameBytes();
  }
  // The replay gave the live run's printer bytes and sound log.
  void expectTheSameBytes() const {
    EXPECT_EQ(files.read("replay-printer.txt"), files.read("printer.txt"));
    EXPECT_EQ(files.read("replay-sound.txt"), files.read("sound.txt"));
  }

  HeadlessRun files;
  std::optional<TmuxSession> pane;

 private:
  std::string program_;
  int console_ = -1;
};

TEST(RecordedLive, APanelDrivenByTheConsoleTheBrokerAKeyAndAStopReplaysToItsBytes) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  MqttBroker broker("recorded");
  MqttProbe probe(broker.port, {"homeport/recorded/#"});
  RecordedLive live(HOMEPANEL_BIN, "panel", "--mqtt " + broker.url() + " --mqtt-id recorded");
  ASSERT_TRUE(live.started());
  ASSERT_TRUE(TmuxSession::waitFor([&] { return probe.last("homeport/recorded/status") == "online"; }, kPatience))
      << live.pane->capture();

  live.say("axis 0 80");
  live.say("axis 1 10");  // dark: the grow lights come on, and print
  EXPECT_TRUE(live.shows(3, " 80 ")) << live.pane->capture();
  EXPECT_TRUE(live.printed(1)) << live.pane->capture();
  probe.publish("homeport/recorded/axis/0/set", "72");
  EXPECT_TRUE(live.shows(3, " 72 ")) << live.pane->capture();
  // Off line, the attic fan's line waits a while and prints once the printer is back.
  live.say("printer offline");
  live.say("axis 0 95");
  EXPECT_TRUE(live.recorded(" axis 0 95\n")) << live.recording();
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  live.say("printer ready");
  EXPECT_TRUE(live.printed(3)) << live.pane->capture();
  EXPECT_TRUE(live.shows(3, " 95 ")) << live.pane->capture();
  live.stopFor(std::chrono::milliseconds(1200));
  EXPECT_TRUE(live.recorded(" stall ")) << live.recording();
  live.pane->type("x");
  EXPECT_TRUE(live.recorded(" key x")) << live.recording();
  live.say("snapshot " + live.files.path("live.png"));
  EXPECT_TRUE(TmuxSession::waitFor([&] { return std::filesystem::exists(live.files.dir / "live.png"); }, kPatience));
  live.quit();
  EXPECT_EQ(live.pane->exitStatus(), 0) << live.files.read("stderr.txt");

  // Every source is in the recording, as the machine took it.
  const std::string r = live.recording();
  EXPECT_EQ(r.rfind("# homeport recording", 0), 0U) << r;
  for (const char* line : {"\nrecording homepanel ", "\nclock ", " axis 0 80\n", " axis 0 72\n", " printer offline\n",
                           " printer ready\n", " key x\n", " key q\n", "\ndigest "}) {
    EXPECT_NE(r.find(line), std::string::npos) << line << " missing in\n" << r;
  }

  live.expectAVerifiedReplay();
  EXPECT_EQ(live.files.read("replay-live.png"), live.files.read("live.png"));
}

TEST(RecordedLive, ACatFlapFromTheConsoleReplaysToItsBytesAndAKilledRecordingUpToItsLastLine) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  RecordedLive live(CATDOOR_BIN, "flap");
  ASSERT_TRUE(live.started());
  live.say("button A1 tap");
  EXPECT_TRUE(live.printed(1)) << live.pane->capture();
  live.say("button A1 tap");
  EXPECT_TRUE(live.printed(2)) << live.pane->capture();
  live.quit();
  EXPECT_EQ(live.pane->exitStatus(), 0) << live.files.read("stderr.txt");
  live.expectAVerifiedReplay();

  // Killed where it stands: what was written replays, up to its last line.
  RecordedLive killed(CATDOOR_BIN, "killed");
  ASSERT_TRUE(killed.started());
  killed.say("button A1 tap");
  EXPECT_TRUE(killed.printed(1)) << killed.pane->capture();
  EXPECT_TRUE(killed.recorded("button A1 tap")) << killed.recording();
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  killed.closeConsole();
  ASSERT_TRUE(TmuxSession::waitFor([&] { return killed.pane->commandEnded(); }, kPatience));
  EXPECT_EQ(killed.recording().find("\ndigest "), std::string::npos);
  EXPECT_EQ(killed.replay(""), 0) << killed.replayErrors() << "\n" << killed.recording();
  EXPECT_EQ(killed.files.read("replay-printer.txt"), killed.files.read("printer.txt"));
}

TEST(RecordedLive, AColdSpellWithThePrinterOffLineReplaysToItsBytesAndAnEditedOneDiverges) {
  if (!testing::haveTmux()) GTEST_SKIP() << "tmux is not installed";
  RecordedLive live(FREEZEWATCH_BIN, "cold");
  ASSERT_TRUE(live.started());
  live.say("axis 0 70");
  live.say("axis 1 40");
  EXPECT_TRUE(live.showsAnywhere(" 40 ")) << live.pane->capture();
  live.say("printer offline");
  live.say("axis 1 20");  // freezing: the alarm line, five beeps, and two lines that wait
  EXPECT_TRUE(live.showsAnywhere("FREEZING")) << live.pane->capture();
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  EXPECT_TRUE(live.files.rows("printer.txt").empty());
  live.say("printer ready");
  EXPECT_TRUE(live.printed(2)) << live.pane->capture();
  live.quit();
  EXPECT_EQ(live.pane->exitStatus(), 0) << live.files.read("stderr.txt");
  live.expectAVerifiedReplay();
  EXPECT_FALSE(live.files.read("sound.txt").empty());

  // One value changed: the replay prints another temperature, and says where it parts.
  std::string edited = live.recording();
  const std::size_t at = edited.find(" axis 1 20\n");
  ASSERT_NE(at, std::string::npos) << edited;
  edited.replace(at, 11, " axis 1 21\n");
  std::ofstream(live.files.dir / "recording.txt", std::ios::trunc) << edited;
  EXPECT_EQ(live.replay(), 3) << live.replayErrors();
  EXPECT_NE(live.replayErrors().find("replay diverged: printer line 2"), std::string::npos) << live.replayErrors();
}

}  // namespace
}  // namespace homeport
