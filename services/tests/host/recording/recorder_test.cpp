// The recorder on a machine on the virtual clock: the lines that every command, stall and
// clock step gives, the end of a recording, the printer device's answers replayed to the
// same paper, and a file that can take no more.
#include "recording/recorder.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "errors.h"
#include "events/carry_out.h"
#include "events/grammar.h"
#include "events/script_player.h"
#include "headless/headless_host.h"
#include "keyboard.h"
#include "machine.h"
#include "recording/run_digest.h"
#include "scratch_folder.h"

namespace homeport {
namespace {

namespace fs = std::filesystem;

constexpr Time kMs = kUnitsPerMilli;
constexpr WallTime kStart{2026, 12, 25, 10, 20, 31, 47};
constexpr const char* kHeaderWithoutPrinter =
    "# homeport recording: replay it with  homepanel --headless --script FILE --verify\n"
    "recording homepanel 0.1 --printer none\n"
    "clock 2026-12-25 10:20:31.47\n";

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of the test's own, gone with it when it passes.
class RecorderTest : public ::testing::Test {
 protected:
  std::string file() const { return (dir / "run.rec").string(); }

  fs::path dir = fs::path(::testing::TempDir()) /
                 ("recorder_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                  std::to_string(::getpid()));
  testing::ScratchFolder folder{dir};
};

// A printer device as the live ports are: each byte's answer by the time it is sent,
// the bytes it took kept, and how often the printer gave up on it.
class FakeDevice final : public PrinterPort {
 public:
  using Answer = std::function<PortStatus(Time now)>;
  FakeDevice(const Clock& clock, Answer answer, std::string& taken, int& timeOuts)
      : clock_(clock), answer_(std::move(answer)), taken_(taken), timeOuts_(timeOuts) {}
  PortStatus send(std::uint8_t byte) override {
    const PortStatus answer = answer_(clock_.now());
    if (answer == PortStatus{}) taken_ += static_cast<char>(byte);
    return answer;
  }
  void timedOut() override { ++timeOuts_; }

 private:
  const Clock& clock_;
  Answer answer_;
  std::string& taken_;
  int& timeOuts_;
};

// A run on the virtual clock whose outside is a script, played as the live sources
// hand their commands over, heard by a recorder from the start as the runner wires it.
struct RecordedRun {
  RecordedRun(const std::string& file, const std::string& outside, bool hasPrinter = false)
      : player(parseScript(outside)) {
    std::string error;
    recorder = Recorder::open(file, error);
    EXPECT_TRUE(recorder) << error;
    recorder->writeHeader("homepanel", "0.1", !hasPrinter, clock.wallTime());
    machine.setCommandListener(recorder.get());
    digest.attach(machine);
    digest.onPrinterLine(
        [this](std::uint64_t n, std::string_view line) { recorder->printerLine(n, line, clock.now()); });
  }
  // The run's printer device, answering through the recorder.
  void plug(FakeDevice::Answer answer) {
    machine.setPrinterPort(
        recorder->watchPrinter(std::make_unique<FakeDevice>(clock, std::move(answer), taken, timeOuts), clock));
  }
  void finish(int status) { recorder->finish(machine.screen(), clock.now(), status, digest.finish(machine, status)); }

  VirtualClock clock{kStart};
  ScriptPlayer player;
  HeadlessHost host{player};
  Machine machine{clock, host};
  RunDigestCollector digest;
  std::unique_ptr<Recorder> recorder;
  std::string taken;  // what the device took
  int timeOuts = 0;
};

// A headless replay of a recording, its printer a string.
struct Replay {
  explicit Replay(const std::string& recording) : script(parseScript(recording)), player(script) {
    auto port = std::make_unique<MemoryPrinterPort>();
    paper = port.get();
    if (!script.recording || !script.recording->noPrinter) machine.setPrinterPort(std::move(port));
    digest.attach(machine);
  }
  Script script;
  VirtualClock clock{script.start.value_or(WallTime{})};
  ScriptPlayer player;
  HeadlessHost host{player};
  Machine machine{clock, host};
  RunDigestCollector digest;
  MemoryPrinterPort* paper = nullptr;
};

TEST_F(RecorderTest, EveryCommandIsALineAtTheTimeItTookEffectInTheOrderItCame) {
  RecordedRun run(file(), "");
  Machine& m = run.machine;
  const std::string dump = (dir / "now screen.txt").string();
  // What the runner, the terminal, the console, a pipe, the broker and the panel hand
  // over, in the order they do.
  tryCarryOut(event::SetAxis{0, 70}, 0, m);
  tryCarryOut(event::SetAxis{1, 50}, 0, m);
  tryCarryOut(event::TypeKeys{{*keyTextForName("F1")}}, 1250 * kMs, m);
  tryCarryOut(event::TypeKeys{{"o", "k", "\r"}}, 1250 * kMs, m);
  tryCarryOut(event::TypeKeys{{"a", "\t"}}, 1250 * kMs, m);
  tryCarryOut(event::TapButton{Button::a1}, 2000 * kMs, m);
  tryCarryOut(event::SetPrinter{PrinterState::offline}, 2000 * kMs, m);
  tryCarryOut(event::ScreenText{dump}, 2500 * kMs, m);
  run.recorder->stalled(3000 * kMs, 500 * kMs);
  tryCarryOut(event::SetAxis{1, std::nullopt}, 2900 * kMs, m);  // never before the line above
  run.recorder->stepped(3500 * kMs + 1, WallTime{2027, 3, 28, 3, 0, 0, 0});
  tryCarryOut(event::CtrlBreak{}, 4 * kUnitsPerSecond, m);
  EXPECT_THROW(tryCarryOut(event::End{}, 5 * kUnitsPerSecond, m), ProgramExit);
  run.finish(0);
  EXPECT_TRUE(fs::exists(dump)) << "the dump itself is made, as ever";

  const std::string text = contents(file());
  const std::string timeOfStep = timeText(3500 * kMs + 1);
  const std::string expected = std::string(kHeaderWithoutPrinter) +
                               "at 0 axis 0 70\n"
                               "at 0 axis 1 50\n"
                               "at 1.25 key F1\n"
                               "at 1.25 type \"ok\\r\"\n"
                               "at 1.25 key a\n"
                               "at 1.25 key Tab\n"
                               "at 2 button A1 tap\n"
                               "at 2 printer offline\n"
                               "# at 2.5 screen \"" +
                               dump +
                               "\"\n"
                               "at 3 stall 0.5\n"
                               "at 3 axis 1 none\n"
                               "at " +
                               timeOfStep +
                               " clock 2027-03-28 03:00:00.00\n"
                               "at 4 break\n"
                               "at 5 end\n";
  ASSERT_TRUE(text.starts_with(expected)) << text;

  // Then the last screen's 25 rows, and the digest, which is the last line.
  const std::string rest = text.substr(expected.size());
  for (int row = 1; row <= 25; ++row) {
    EXPECT_NE(rest.find(std::string(kScreenRowComment) + std::to_string(row) + ": \n"), std::string::npos) << row;
  }
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), digestText(run.digest.finish(run.machine, 0)) + "\n");

  // Read back, it is the same events at the same times.
  const Script read = parseScript(text);
  ASSERT_TRUE(read.recording);
  EXPECT_EQ(read.recording->program, "homepanel");
  EXPECT_TRUE(read.recording->noPrinter);
  EXPECT_EQ(read.start, kStart);
  ASSERT_TRUE(read.digest);
  const std::vector<std::pair<Time, EventAction>> events = {
      {0, event::SetAxis{0, 70}},
      {0, event::SetAxis{1, 50}},
      {1250 * kMs, event::TypeKeys{{*keyTextForName("F1")}}},
      {1250 * kMs, event::TypeKeys{{"o", "k", "\r"}}},
      {1250 * kMs, event::TypeKeys{{"a"}}},
      {1250 * kMs, event::TypeKeys{{"\t"}}},
      {2000 * kMs, event::TapButton{Button::a1}},
      {2000 * kMs, event::SetPrinter{PrinterState::offline}},
      {3000 * kMs, event::Stall{500 * kMs}},
      {3000 * kMs, event::SetAxis{1, std::nullopt}},
      {3500 * kMs + 1, event::SetClock{WallTime{2027, 3, 28, 3, 0, 0, 0}}},
      {4 * kUnitsPerSecond, event::CtrlBreak{}},
      {5 * kUnitsPerSecond, event::End{}},
  };
  ASSERT_EQ(read.events.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(read.events[i].time, events[i].first) << i;
    EXPECT_EQ(read.events[i].action, events[i].second) << i;
  }
}

// A run that ended from outside has its end where it came, with its status; one whose
// program ended by itself, a unit of the clock after its last moment, where a replay
// never comes unless it has parted from the run. The last screen's rows are trimmed
// and their bytes shown as a comment shows them.
TEST_F(RecorderTest, TheEndLineTheLastScreenAndTheDigest) {
  const struct {
    int status;
    std::string end;
  } cases[] = {
      {0, "at " + timeText(7 * kUnitsPerSecond + 1) + " end"},
      {1, "at " + timeText(7 * kUnitsPerSecond + 1) + " end"},
      {124, "at 7 end 124"},
      {143, "at 7 end 143"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    fs::remove(file());
    RecordedRun run(file(), "");
    run.machine.screen().locateCursor(3, 2);
    run.machine.screen().printText("OUT AT 07:30 \\  ");
    run.clock.advanceTo(7 * kUnitsPerSecond);
    run.finish(c.status);
    const std::string text = contents(file());
    EXPECT_NE(text.find("\n" + c.end + "\n# screen row 1: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n# screen row 3:  OUT AT 07:30 \\\\\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n# screen row 25: \ndigest "), std::string::npos) << text;
    const Script read = parseScript(text);
    ASSERT_TRUE(read.digest);
    EXPECT_EQ(read.digest->status, c.status);
  }
}

// A program that reads its input between lines, prints its time in each and goes on
// after a printer's error, noting it with its time.
std::string printLines(Machine& machine, int lines) {
  std::string errors;
  for (int i = 1; i <= lines; ++i) {
    for (int read = 0; read < 40; ++read) machine.inputRead();
    try {
      machine.printer().text("LINE " + std::to_string(i) + " AT " + timeText(machine.clock().now()));
      machine.printer().endLine();
    } catch (const ServiceError& e) {
      errors += std::to_string(e.code()) + " at " + timeText(machine.clock().now()) + "; ";
    }
  }
  return errors;
}

// The printer asks its port only while its own state is ready: whatever the device and
// the console do between them, the replay's printer, told the device's answers as
// states, takes the same bytes at the same times and meets the same errors.
TEST_F(RecorderTest, ThePrinterDevicesAnswersReplayToTheSamePaperAndErrors) {
  const auto between = [](Time from, Time to, PortStatus answer) {
    return [=](Time now) { return now >= from && now < to ? answer : PortStatus{}; };
  };
  const PortStatus busy{.busy = true};
  const PortStatus fault{.ioError = true};
  const PortStatus paperOut{.ioError = true, .paperEnd = true};
  const PortStatus paperEndAlone{.paperEnd = true, .busy = true};
  const struct {
    const char* what;
    FakeDevice::Answer device;
    std::string outside;  // the console's commands meanwhile
    bool timesOut;
  } cases[] = {
      {"busy a while", between(100 * kMs, 400 * kMs, busy), "", false},
      {"paper end without the error line", between(50 * kMs, 300 * kMs, paperEndAlone), "", false},
      {"a fault, then well again", between(100 * kMs, 200 * kMs, fault), "", false},
      {"out of paper a while", between(150 * kMs, 250 * kMs, paperOut), "", false},
      {"busy past the printer's time-out", between(100 * kMs, 30 * kUnitsPerSecond, busy), "", true},
      {"off line at the console while the device is busy, ready after it is", between(100 * kMs, 350 * kMs, busy),
       "at 0.2 printer offline\nat 0.5 printer ready\n", false},
      {"ready at the console while the device is still busy", between(100 * kMs, 600 * kMs, busy),
       "at 0.15 printer offline\nat 0.2 printer ready\n", false},
      {"a fault at the console while the device is busy", between(100 * kMs, 600 * kMs, busy),
       "at 0.25 printer fault\nat 0.4 printer ready\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file());
    RecordedRun run(file(), c.outside, true);
    run.plug(c.device);
    const std::string liveErrors = printLines(run.machine, 8);
    run.finish(0);
    EXPECT_EQ(run.timeOuts, c.timesOut ? 1 : 0) << "the live port says why it gave up";
    const std::string recording = contents(file());
    Replay replay(recording);
    const std::string replayedErrors = printLines(replay.machine, 8);
    const std::string& taken = run.taken;
    EXPECT_EQ(replay.paper->bytes(), taken) << recording;
    EXPECT_EQ(replayedErrors, liveErrors) << recording;
    EXPECT_EQ(replay.clock.now(), run.clock.now());
    EXPECT_EQ(replay.digest.finish(replay.machine, 0).printer, replay.script.digest->printer);
    EXPECT_NE(taken.find("LINE 8 AT"), std::string::npos) << "the run printed on after the device's trouble";
  }
}

// The device's answers are written only where they change what the replay's printer
// must be told, at the time they came.
TEST_F(RecorderTest, ADeviceAnswerIsALineOnlyWhenItChangesTheState) {
  {
    RecordedRun run(file(), "at 0.5 printer offline\nat 0.6 printer ready\n", true);
    run.plug([](Time now) { return now >= 100 * kMs && now < 300 * kMs ? PortStatus{.busy = true} : PortStatus{}; });
    printLines(run.machine, 20);
    run.finish(0);
  }
  std::vector<std::string> printerLines;
  std::istringstream in(contents(file()));
  for (std::string line; std::getline(in, line);) {
    if (line.find(" printer ") != std::string::npos && line.starts_with("at ")) printerLines.push_back(line);
  }
  // The device's own two, then the console's: the device is not asked while the
  // printer is off line.
  ASSERT_EQ(printerLines.size(), 4U) << contents(file());
  EXPECT_TRUE(printerLines[0].ends_with(" printer offline"));
  EXPECT_TRUE(printerLines[1].ends_with(" printer ready"));
  EXPECT_EQ(printerLines[2], "at 0.5 printer offline");
  EXPECT_EQ(printerLines[3], "at 0.6 printer ready");
  EXPECT_GE(parseScript(printerLines[0]).events[0].time, 100 * kMs);
  EXPECT_GE(parseScript(printerLines[1]).events[0].time, 300 * kMs);
}

// Each printed line is a comment as it ends, which --verify reads back.
TEST_F(RecorderTest, EachPrintedLineIsACommentAsItEnds) {
  {
    RecordedRun run(file(), "", true);
    run.plug([](Time) { return PortStatus{}; });
    run.clock.advanceTo(kUnitsPerSecond / 4);
    run.machine.printer().text("THE CAT IS OUT AT \\ 07:30");
    run.machine.printer().endLine();
    run.machine.printer().text("THE CAT IS IN");
    run.finish(0);
  }
  const RecordedOutputs outputs = readRecordedOutputs(contents(file()));
  EXPECT_EQ(outputs.printerLines, (std::vector<std::string>{"THE CAT IS OUT AT \\ 07:30"}));
  EXPECT_NE(contents(file()).find("\n# printer line 1 at 0.25: THE CAT IS OUT AT \\\\ 07:30\n"), std::string::npos);
  EXPECT_EQ(outputs.lastPrintedAt, kUnitsPerSecond / 4);
}

// A file that can take no more (its size limit here, a full disk the same way): the
// line it took only in part is taken back, nothing is written after it, and the
// recording says where it stopped.
TEST_F(RecorderTest, ALineTheFileCouldNotTakeWholeIsTakenBackAndTheRecordingStops) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // as the runner: a write past the limit fails instead
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    RecordedRun run(file(), "");
    for (int i = 0; i < 100; ++i) tryCarryOut(event::SetAxis{0, i}, i * 10 * kMs, run.machine);
    const bool stopped = run.recorder->failure().has_value();
    std::ofstream(dir / "failure.txt") << run.recorder->failure().value_or("none");
    ::_exit(stopped ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the recording did not stop";
  const std::string text = contents(file());
  EXPECT_LT(text.size(), 1000U);
  ASSERT_TRUE(text.ends_with("\n"));
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_EQ(contents(dir / "failure.txt"), "recording " + file() + ": File too large; it stops after its line " +
                                               std::to_string(lines) + ", which it holds whole");
  // Whole lines that read back, the last of them the last axis value that fitted.
  const Script read = parseScript(text);
  ASSERT_FALSE(read.events.empty());
  EXPECT_EQ(read.events.back().action, EventAction(event::SetAxis{0, static_cast<int>(read.events.size()) - 1}));
}

}  // namespace
}  // namespace homeport
