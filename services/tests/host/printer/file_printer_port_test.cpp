#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/lp.h>
#include <sys/stat.h>
#include <unistd.h>
#include "error_of.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "errors.h"
#include "printer.h"
#include "printer/device_printer_port.h"
#include "printer/file_printer_port.h"
#include "printer/printer_destination.h"

namespace homeport {
namespace {

using testing::errorOf;

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, and the environment variables of the state directory put
// back afterwards.
struct PrinterPortTest : ::testing::Test {
  PrinterPortTest() {
    std::signal(SIGPIPE, SIG_IGN);  // as the runner does: a reader gone is a write error
    dir = fs::path(::testing::TempDir()) /
          ("printer_port_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (auto& [name, value] : saved) {
      if (const char* v = std::getenv(name)) value = v;
    }
  }
  ~PrinterPortTest() override {
    for (const auto& [name, value] : saved) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
    fs::remove_all(dir);
  }
  static void setOrUnset(const char* name, const char* value) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }

  fs::path dir;
  std::pair<const char*, std::optional<std::string>> saved[2] = {{"XDG_STATE_HOME", {}}, {"HOME", {}}};
};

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

TEST_F(PrinterPortTest, TheOptionChoosesTheDestination) {
  std::string error, notice;
  EXPECT_EQ(openPrinterPort("none", error, notice), nullptr);
  EXPECT_EQ(error, "");

  const fs::path file = dir / "log.txt";
  auto port = openPrinterPort(file.string(), error, notice);
  ASSERT_TRUE(port) << error;
  port->send('F');
  port->send('\n');
  EXPECT_EQ(contents(file), "F\n");
  EXPECT_EQ(notice, "");  // only the default file is told

  // A character device that reports no printer status is written to all the same,
  // and its "no space" is no paper end: it is not a printer.
  port = openPrinterPort("device:/dev/null", error, notice);
  ASSERT_TRUE(port) << error;
  port->initialise();
  EXPECT_EQ(port->send('D'), PortStatus{});
  if (fs::exists("/dev/full")) {
    port = openPrinterPort("device:/dev/full", error, notice);
    ASSERT_TRUE(port) << error;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(errorCodeFor(port->send('D')), err::kDeviceFault);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("printer device:/dev/full: the disk is full"),
              std::string::npos);
  }

  const fs::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = dir / "folder";
  fs::create_directory(folder);
  struct Bad {
    std::string option;
    std::string inError;
  };
  for (const Bad& b :
       {Bad{"", "--printer needs"}, Bad{"device:", "needs the path"},
        Bad{"device:" + (dir / "no-such-lp").string(), "no-such-lp: No such file"},
        Bad{"device:" + file.string(), "log.txt: not a character device"},
        Bad{"device:" + fifo.string(), "fifo: not a character device"}, Bad{folder.string(), "folder: it is a folder"},
        Bad{(dir / "missing" / "log.txt").string(), "missing: No such file"}}) {
    error.clear();
    EXPECT_NE(checkPrinterDestination(b.option), "") << b.option;
    EXPECT_EQ(openPrinterPort(b.option, error, notice), nullptr) << b.option;
    EXPECT_NE(error.find(b.inError), std::string::npos) << b.option << ": " << error;
  }
  EXPECT_EQ(contents(file), "F\n") << "a refused destination changed a file";
}

TEST_F(PrinterPortTest, TheDefaultFileFollowsTheXdgStateDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string file;
  };
  const Case cases[] = {
      {"/srv/state", "/home/ann", "/srv/state/homeport/printer.txt"},
      {nullptr, "/home/ann", "/home/ann/.local/state/homeport/printer.txt"},
      {"", "/home/ann", "/home/ann/.local/state/homeport/printer.txt"},
      {"relative/state", "/home/ann", "/home/ann/.local/state/homeport/printer.txt"},
  };
  for (const Case& c : cases) {
    setOrUnset("XDG_STATE_HOME", c.xdg);
    setOrUnset("HOME", c.home);
    EXPECT_EQ(defaultPrinterFile(), c.file) << (c.xdg ? c.xdg : "(unset)");
  }

  // Without --printer the folders are made, closed to others, and the place is told.
  setOrUnset("XDG_STATE_HOME", (dir / "fresh" / "state").c_str());
  EXPECT_EQ(checkPrinterDestination(std::nullopt), "");
  std::string error, notice;
  auto port = openPrinterPort(std::nullopt, error, notice);
  ASSERT_TRUE(port) << error;
  const fs::path file = dir / "fresh" / "state" / "homeport" / "printer.txt";
  EXPECT_NE(notice.find(file.string()), std::string::npos) << notice;
  port->send('S');
  port->send('\n');
  EXPECT_EQ(contents(file), "S\n");
  EXPECT_EQ(fs::status(dir / "fresh" / "state" / "homeport").permissions() & fs::perms::all, fs::perms::owner_all);
}

// A folder that others can write in, or that is another's, could hold a link planted
// in place of the file: the run is refused before it starts.
TEST_F(PrinterPortTest, TheDefaultFileIsNeverWrittenInAFolderOthersControlNorThroughALink) {
  const fs::path state = dir / "state";
  const fs::path folder = state / "homeport";
  fs::create_directories(folder);
  setOrUnset("XDG_STATE_HOME", state.c_str());
  const fs::path victim = dir / "victim.txt";
  std::ofstream(victim) << "precious\n";

  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string inError;
    bool refusedBeforeTheRun;
  };
  const Case cases[] = {
      {"writable by others", [&] { fs::permissions(folder, fs::perms::all); }, "is writable by others", true},
      {"writable by the group", [&] { fs::permissions(folder, fs::perms::owner_all | fs::perms::group_write); },
       "is writable by others", true},
      {"another user's", [&] { (void)::chown(folder.c_str(), 65534, 65534); }, "belongs to another user", true},
      {"the file a link", [&] { fs::create_symlink(victim, folder / "printer.txt"); }, "it is a symbolic link", false},
  };
  for (const Case& c : cases) {
    fs::remove_all(folder);
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all);
    c.arrange();
    if (std::string(c.what) == "another user's" && fs::status(folder).permissions() == fs::perms::none) continue;
    struct stat st {};
    ::stat(folder.c_str(), &st);
    if (std::string(c.what) == "another user's" && st.st_uid == ::geteuid()) continue;  // only root can give it away
    const std::string early = checkPrinterDestination(std::nullopt);
    EXPECT_EQ(early.find(c.inError) != std::string::npos, c.refusedBeforeTheRun) << c.what << ": " << early;
    std::string error, notice;
    EXPECT_EQ(openPrinterPort(std::nullopt, error, notice), nullptr) << c.what;
    EXPECT_NE(error.find(c.inError), std::string::npos) << c.what << ": " << error;
  }
  EXPECT_EQ(contents(victim), "precious\n");
}

TEST(DevicePrinterStatus, TheDriversLinesBecomeThePrintersAnswer) {
  constexpr int kSelected = LP_PSELECD;
  constexpr int kNoError = LP_PERRORP;  // the error line is active low
  struct Case {
    const char* printer;
    int lines;
    int code;
  };
  const Case cases[] = {
      {"ready", kSelected | kNoError, 0},
      {"ready and acknowledging", kSelected | kNoError | LP_PACK | LP_PBUSY, 0},
      {"in error", kSelected, err::kDeviceFault},
      {"out of paper, error line on", kSelected | LP_POUTPA, err::kOutOfPaper},
      {"off line with the error line on", 0, err::kDeviceFault},
      {"off line", kNoError, err::kDeviceTimeout},
      {"out of paper, no error line", kSelected | kNoError | LP_POUTPA, err::kDeviceTimeout},
  };
  for (const Case& c : cases) {
    struct StatusPort final : PrinterPort {
      explicit StatusPort(int l) : lines(l) {}
      PortStatus send(std::uint8_t) override { return decodeLpStatus(lines); }
      int lines;
    } port(c.lines);
    Printer printer(&port, [](Time) {});
    EXPECT_EQ(errorOf([&] { printer.text("A"); }), c.code) << c.printer;
  }
}

}  // namespace
}  // namespace homeport
