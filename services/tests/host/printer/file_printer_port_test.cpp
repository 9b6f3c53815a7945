// A printer whose paper is a file, a pipe or a FIFO: in-process, each line whole, the
// failures and the waits of each destination; and catdoor's printer as a user meets it
// outside a plain file of its own, and catdoor's and freezewatch's at a file's size limit.
#include "printer/file_printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "error_of.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "headless_run.h"
#include "printer.h"
#include "printer_port_fixture.h"

namespace homeport {
namespace {

using testing::contents;
using testing::errorOf;
using testing::PrinterPortTest;

namespace fs = std::filesystem;

// The printer's waits as the live machine makes them: each one moves the clock.
struct WaitCounter {
  Time waited = 0;
  Printer::Wait wait() {
    return [this](Time d) { waited += d; };
  }
};

TEST_F(PrinterPortTest, AFileTakesEachLineWholeAtItsLineFeedAndWhatIsPendingAtAFaultAndAtTheEnd) {
  const fs::path file = dir / "paper.txt";
  std::ofstream(file) << "before\n";
  std::string error;
  auto port = FilePrinterPort::open(file.string(), error);
  ASSERT_TRUE(port) << error;
  Printer printer(nullptr, [](Time) {});
  printer.setPort(port.get());

  printer.text("IN  7:05");
  EXPECT_EQ(contents(file), "before\n") << "half a line went out";
  printer.endLine();
  EXPECT_EQ(contents(file), "before\nIN  7:05\r\n");

  // The characters before a failing one have been printed.
  printer.text("AB");
  printer.setState(PrinterState::fault);
  EXPECT_EQ(errorOf([&] { printer.text("C"); }), err::kDeviceFault);
  EXPECT_EQ(contents(file), "before\nIN  7:05\r\nAB");

  // Every byte exactly as sent; what is pending goes out when the port closes.
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
    EXPECT_EQ(port->send(static_cast<std::uint8_t>(b)), PortStatus{});
  }
  port->send('Z');
  port.reset();
  EXPECT_EQ(contents(file), "before\nIN  7:05\r\nAB" + all + "Z");
}

// The failures of a destination, each with its code and its reason on standard error.
TEST_F(PrinterPortTest, AFailedWriteIsADeviceFaultThatNamesTheDestinationAndTheReason) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);

  struct Case {
    std::string destination;
    std::function<void()> before;
    std::string told;
  };
  const Case cases[] = {
      {"/dev/full", {}, "printer /dev/full: the disk is full (No space left on device)"},
      {fifo.string(), [reader] { ::close(reader); },
       "printer " + fifo.string() + ": the reader has gone (Broken pipe)"},
  };
  for (const Case& c : cases) {
    if (!fs::exists(c.destination)) continue;
    std::string error;
    auto port = FilePrinterPort::open(c.destination, error, "catdoor");
    ASSERT_TRUE(port) << error;
    if (c.before) c.before();
    Printer printer(port.get(), [](Time) {});
    ::testing::internal::CaptureStderr();
    printer.text("A");
    EXPECT_EQ(errorOf([&] { printer.endLine(); }), err::kDeviceFault) << c.destination;
    EXPECT_EQ(errorOf([&] {
                printer.text("B");
                printer.endLine();
              }),
              err::kDeviceFault)
        << c.destination;
    // Told once, however often the program tries again.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "catdoor: " + c.told + "\n");
  }
}

TEST_F(PrinterPortTest, AFifoWithNoReaderTimesOutOnTheMachinesClockAndTakesTheLinesOfALaterReader) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  auto port = FilePrinterPort::open(fifo.string(), error, "catdoor");
  ASSERT_TRUE(port) << error;
  WaitCounter clock;
  Printer printer(port.get(), clock.wait());

  printer.text("LOST");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(errorOf([&] { printer.endLine(); }), err::kDeviceTimeout);
  EXPECT_EQ(clock.waited, Printer::kTimeOut);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "catdoor: printer " + fifo.string() +
                ": took nothing within the printer's time-out of 20 s: no reader has the FIFO open (No such device "
                "or address)\n");

  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  printer.endLine();
  char got[64] = {};
  // The carriage return before the line feed that timed out had been taken.
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  EXPECT_EQ(std::string(got), "LOST\r\r\n");
  ::close(reader);
}

TEST_F(PrinterPortTest, AReaderThatStallsBringsTheTimeOutAndHasOnlyWholeLines) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  auto port = FilePrinterPort::open(fifo.string(), error, "catdoor");
  ASSERT_TRUE(port) << error;
  ::fcntl(reader, F_SETPIPE_SZ, 4096);
  WaitCounter clock;
  Printer printer(port.get(), clock.wait());

  const std::string line = "THE CAT IS OUT AT 07:30:12";
  int code = 0;
  int printed = 0;
  ::testing::internal::CaptureStderr();
  for (; printed < 10'000 && code == 0; ++printed) {
    code = errorOf([&] {
      printer.text(line);
      printer.endLine();
    });
  }
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, err::kDeviceTimeout);
  EXPECT_NE(told.find("the destination takes nothing more for now"), std::string::npos) << told;
  EXPECT_GT(printed, 10);

  std::string taken;
  char chunk[4096];
  for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) taken.append(chunk, static_cast<std::size_t>(n));
  ::close(reader);
  ASSERT_FALSE(taken.empty());
  for (std::size_t at = 0; at < taken.size(); at += line.size() + 2) {
    EXPECT_EQ(taken.substr(at, line.size() + 2), line + "\r\n") << "at byte " << at;
  }
}

// Headless, the virtual clock does not move while the outside keeps the printer
// waiting: the port waits in real time, and a reader that comes late changes nothing.
TEST_F(PrinterPortTest, HeadlessAStalledDestinationIsWaitedForInRealTime) {
  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  auto port = FilePrinterPort::open(fifo.string(), error, "catdoor", Stalls::waitInRealTime);
  ASSERT_TRUE(port) << error;
  WaitCounter clock;
  Printer printer(port.get(), clock.wait());

  std::string taken;
  std::thread lateReader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const int reader = ::open(fifo.c_str(), O_RDONLY);
    char chunk[64];
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) taken.append(chunk, static_cast<std::size_t>(n));
    ::close(reader);
  });
  printer.text("LATE");
  EXPECT_EQ(errorOf([&] { printer.endLine(); }), 0);
  port.reset();
  lateReader.join();
  EXPECT_EQ(taken, "LATE\r\n");
  EXPECT_EQ(clock.waited, 0);

  // Still busy at the end of the time-out (here shortened) is a time-out, with or
  // without a destination to poll; one that polls as writable and stays busy (a
  // printer off line) is asked again at a pace, not in a spin.
  const int writable = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const int fd : {-1, writable}) {
    int tries = 0;
    const auto start = std::chrono::steady_clock::now();
    const PortStatus s = retryInRealTime(
        [&] {
          ++tries;
          return PortStatus{.busy = true};
        },
        [fd] { return fd; }, 100 * kUnitsPerMilli);
    EXPECT_TRUE(s.timeOut) << fd;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << fd;
    EXPECT_GT(tries, 1) << fd;
    EXPECT_LT(tries, 20) << fd;
  }
  ::close(writable);
}

}  // namespace
}  // namespace homeport

// catdoor's printer outside a plain file of its own: a file shared by two runs, a run
// killed while it prints, a FIFO whose reader goes away. A held flap switch prints a
// line at every pass, thousands a second.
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

// A file that may grow no further (ulimit -f; a full disk the same way) takes the
// start of a line and refuses the rest. The start is taken back, so the paper holds
// whole lines only, and the program takes its printer's fault course: catdoor ends
// with its error report, freezewatch says so under its alarm and goes on.
TEST(PrinterFileSizeLimit, IsADeviceFaultAndThePaperHoldsWholeLinesOnly) {
  const std::string earlier = std::string(2036, '.') + "\r\n";  // the last 10 bytes of 2 KiB free
  const struct {
    const char* program;
    const char* name;
    int kib;
    std::string before;
    std::string script;
    int status;
    std::vector<std::string> shown;  // rows of the screen at the end
  } cases[] = {
      {CATDOOR_BIN,
       "catdoor",
       64,
       "",
       std::string(kHeldFlap) + "at 1000 screen @after.txt\n",
       1,
       {"Device Fault at address "}},
      {FREEZEWATCH_BIN,
       "freezewatch",
       2,
       earlier,
       "at 0 axis 1 20\nat 0.5 axis 1 30\nat 1 screen @after.txt\nat 1.5 end\n",
       0,
       {"      Your printer is off line!!!!!     ", "    Fix to  see the demo in best action "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    homeport::testing::HeadlessRun r(
        "bash -c 'ulimit -f " + std::to_string(c.kib) + " && exec \"$0\" \"$@\"' " + c.program,
        std::string("size-limit-") + c.name);
    if (!c.before.empty()) std::ofstream(r.dir / "printer.txt", std::ios::binary) << c.before;
    EXPECT_EQ(r.run(c.script, "--time-limit 300"), c.status) << r.errors;
    EXPECT_NE(r.errors.find(std::string(c.name) + ": printer " + r.path("printer.txt") +
                            ": the file has reached its size limit (File too large)\n"),
              std::string::npos)
        << r.errors;
    const std::string paper = r.read("printer.txt");
    EXPECT_LE(paper.size(), c.kib * 1024U);
    if (c.before.empty()) {
      expectWholeLines(paper, 2000);
    } else {
      EXPECT_EQ(paper, c.before) << "the alarm's line did not fit and was taken back";
    }
    const std::string screen = r.read("after.txt");
    for (const std::string& row : c.shown) EXPECT_NE(screen.find(row), std::string::npos) << screen;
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

}  // namespace
