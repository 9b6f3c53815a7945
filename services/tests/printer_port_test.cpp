/*
 * Checks how printer output reaches a file or device node, from choosing the destination to the
 * bytes on disk. A port is opened from a path or an option text, written to directly or through a
 * Printer, and the file is read back. A failed open gives a null port and an error text, while a
 * failed write comes back as a status that Printer turns into an error code. The file tests share
 * a fixture that gives each its own folder and restores the environment.
 */
#include <gtest/gtest.h>

#include "error_of.h"
#include <linux/lp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "printer/device_printer_port.h"
#include "errors.h"
#include "printer/file_printer_port.h"
#include "printer.h"
#include "printer/printer_destination.h"

namespace homeport {
namespace {

using testing::errorOf;

namespace fs = std::filesystem;

// Binary mode keeps CR LF as it is. A file that cannot be opened gives an empty string, not an
// error.
std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}


// A fresh folder per test, and the environment variables of the state directory put
// back afterwards.
struct PrinterPortTest : ::testing::Test {
  PrinterPortTest() {
    // The name holds the running test's name. A leftover folder is deleted first, since ports
    // append and old bytes would spoil the comparison.
    dir = fs::path(::testing::TempDir()) /
          ("printer_port_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (auto& [name, value] : saved) {
      // The text is copied into the optional, because the pointer from getenv may not survive a
      // later setenv.
      if (const char* v = std::getenv(name)) value = v;
    }
  }
  ~PrinterPortTest() override {
    // A variable that was unset at the start is unset again, since one set to an empty string
    // would be a different environment.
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

TEST_F(PrinterPortTest, AFileGetsTheBytesExactlyAppendedAndEachLineAtOnce) {
  const fs::path file = dir / "paper.txt";
  std::ofstream(file) << "before\n";
  std::string error;
  auto port = FilePrinterPort::open(file.string(), error);
  ASSERT_TRUE(port) << error;
  Printer printer(nullptr, [](Time) {});
  printer.setPort(port.get());

  printer.text("IN  7:05");
  printer.endLine();
  // Read while the port is still open: nothing may be held back in a buffer.
  EXPECT_EQ(contents(file), "before\nIN  7:05\r\n");

  std::string all;
  // The counter is an int because a byte would wrap from 255 to 0 and the loop would not end.
  // These bytes bypass Printer, so no line ends are added.
  for (int b = 0; b < 256; ++b) {
    all.push_back(static_cast<char>(b));
    EXPECT_EQ(port->send(static_cast<std::uint8_t>(b)), PortStatus{});
  }
  EXPECT_EQ(contents(file), "before\nIN  7:05\r\n" + all);
}

TEST_F(PrinterPortTest, AFileThatCannotTakeTheBytesIsADeviceFault) {
  // /dev/full opens normally and fails each write with a no-space error, so the fault shows at the
  // first character, not in open.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::string error;
  auto port = FilePrinterPort::open("/dev/full", error);
  ASSERT_TRUE(port) << error;
  Printer printer(port.get(), [](Time) {});
  EXPECT_EQ(errorOf([&] { printer.text("A"); }), err::kDeviceFault);
}

TEST_F(PrinterPortTest, TheOptionChoosesTheDestination) {
  std::string error, notice;
  // A null port with an empty error text means no printer was wanted; the bad options below give
  // null with a text.
  EXPECT_EQ(openPrinterPort("none", error, notice), nullptr);
  EXPECT_EQ(error, "");

  const fs::path file = dir / "log.txt";
  auto port = openPrinterPort(file.string(), error, notice);
  ASSERT_TRUE(port) << error;
  port->send('F');
  EXPECT_EQ(contents(file), "F");
  EXPECT_EQ(notice, "");  // only the default file is told

  // A device that reports no status is written to all the same.
  const fs::path device = dir / "device";
  std::ofstream(device).close();
  port = openPrinterPort("device:" + device.string(), error, notice);
  ASSERT_TRUE(port) << error;
  port->initialise();
  EXPECT_EQ(port->send('D'), PortStatus{});
  EXPECT_EQ(contents(device), "D");

  struct Bad {
    std::string option;
    std::string inError;
  };
  for (const Bad& b : {Bad{"", "--printer needs"}, Bad{"device:", "needs the path"},
                       Bad{"device:" + (dir / "no-such-lp").string(), "no-such-lp"},
                       Bad{(dir / "missing" / "log.txt").string(), "missing/log.txt"}}) {
    // The string is reused, so a message left from the case before could satisfy the search.
    error.clear();
    EXPECT_EQ(openPrinterPort(b.option, error, notice), nullptr) << b.option;
    EXPECT_NE(error.find(b.inError), std::string::npos) << b.option << ": " << error;
  }
}

TEST_F(PrinterPortTest, TheDefaultFileFollowsTheXdgStateDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string file;
  };
  // An empty or relative XDG_STATE_HOME counts as unset, and the path falls back to .local/state
  // under HOME.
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

  // Without --printer the folders are made and the place is told.
  setOrUnset("XDG_STATE_HOME", (dir / "fresh" / "state").c_str());
  std::string error, notice;
  auto port = openPrinterPort(std::nullopt, error, notice);
  ASSERT_TRUE(port) << error;
  const fs::path file = dir / "fresh" / "state" / "homeport" / "printer.txt";
  EXPECT_NE(notice.find(file.string()), std::string::npos) << notice;
  port->send('S');
  EXPECT_EQ(contents(file), "S");
  // The mask drops the set-id and sticky bits; what remains must be 0700, access for the owner
  // alone.
  EXPECT_EQ(fs::status(dir / "fresh" / "state" / "homeport").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(DevicePrinterStatus, TheDriversLinesBecomeThePrintersAnswer) {
  constexpr int kSelected = LP_PSELECD;
  constexpr int kNoError = LP_PERRORP;  // the error line is active low
  struct Case {
    const char* printer;
    int lines;
    int code;
  };
  // A set LP_PERRORP bit means no error, so lines of 0 give a device fault even though the printer
  // is also not selected. With the error line on, paper end decides between out of paper and a
  // fault; with it off, a missing select or paper end gives a time-out.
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
