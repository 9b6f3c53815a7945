// catdoor's printer as a user meets it outside a plain file of its own: a file shared
// by two runs, a run killed while it prints, a FIFO whose reader goes away, and a
// command line refused before it changes any file. A held flap switch prints a line
// at every pass, thousands a second.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "headless_run.h"

namespace {

constexpr const char* kHeldFlap = "clock 2026-12-22 07:30:00.00\nat 0 button A1 down\n";

struct HeadlessRun : homeport::testing::HeadlessRun {
  explicit HeadlessRun(const std::string& name) : homeport::testing::HeadlessRun(CATDOOR_BIN, "catdoor-" + name) {}
};

// Every line of `paper` is one of catdoor's lines, whole, ended by CR LF.
void expectWholeLines(const std::string& paper, std::size_t atLeast) {
  static const std::regex kLine("THE CAT IS (OUT|IN) AT [0-2][0-9]:[0-5][0-9]:[0-5][0-9]\r");
  ASSERT_FALSE(paper.empty());
  EXPECT_EQ(paper.back(), '\n') << "the file ends in half a line";
  std::size_t lines = 0, broken = 0, start = 0;
  for (std::size_t end; (end = paper.find('\n', start)) != std::string::npos; start = end + 1, ++lines) {
    if (!std::regex_match(paper.substr(start, end - start), kLine)) {
      if (++broken <= 3) ADD_FAILURE() << "broken line " << lines + 1 << ": " << paper.substr(start, end - start);
    }
  }
  EXPECT_EQ(broken, 0U) << "of " << lines << " lines";
  EXPECT_GE(lines, atLeast);
}

TEST(CatDoorPrinter, TwoRunsSharingOnePrinterFileInterleaveByWholeLines) {
  HeadlessRun r("shared");
  std::ofstream(r.dir / "script.txt") << kHeldFlap;
  const std::string one = std::string(CATDOOR_BIN) + " --headless --script " + r.path("script.txt") + " --printer " +
                          r.path("printer.txt") + " --time-limit 300 2>/dev/null";
  ASSERT_EQ(std::system(("(" + one + " & " + one + " & wait)").c_str()), 0);
  const std::string paper = r.read("printer.txt");
  expectWholeLines(paper, 2 * 100'000);
}

TEST(CatDoorPrinter, ARunKilledWhilePrintingLeavesNoPartialLine) {
  for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
    HeadlessRun r("killed-" + std::to_string(signal));
    std::ofstream(r.dir / "script.txt") << kHeldFlap;
    const std::string script = r.path("script.txt"), printer = r.path("printer.txt");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::execl(CATDOOR_BIN, CATDOOR_BIN, "--headless", "--script", script.c_str(), "--printer", printer.c_str(),
              "--time-limit", "100000", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Killed once it is well into its printing, wherever it stands in a line.
    struct stat st {};
    for (int i = 0; i < 1000 && (::stat(printer.c_str(), &st) != 0 || st.st_size < 100'000); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "signal " << signal;
    expectWholeLines(r.read("printer.txt"), 1000);
  }
}

TEST(CatDoorPrinter, AFifoWhoseReaderGoesAwayIsADeviceFaultNotADeath) {
  HeadlessRun r("fifo-reader-gone");
  const std::string fifo = r.path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string taken;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char chunk[64];
    for (ssize_t n; taken.find('\n') == std::string::npos && (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
      taken.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
  });
  EXPECT_EQ(r.run(kHeldFlap, "--printer " + fifo + " --time-limit 60"), 1) << r.errors;
  reader.join();
  EXPECT_EQ(taken.substr(0, taken.find('\n') + 1), "THE CAT IS OUT AT 07:30:00\r\n");
  EXPECT_NE(r.errors.find("catdoor: printer " + fifo + ": the reader has gone (Broken pipe)\n"), std::string::npos)
      << r.errors;
  EXPECT_NE(r.errors.find("Device Fault at address "), std::string::npos) << r.errors;
}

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
